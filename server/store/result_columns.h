#pragma once

#include <cstddef>

#include "contract/result_record.h"
#include "server/results/submission.h"
#include "server/store/sql_session.h"

namespace quilvane {

// The submissions table keeps a result's record in one column per kept field of the record's
// table, named by the field's key; these read and write them.

// The value stored in field's column for submission.
SqlValue record_column_value(RecordField field, const Submission& submission);

// Sets field of submission from the cell at column of row.
void read_record_column(RecordField field, const SqlRow& row, std::size_t column,
                        Submission& submission);

}  // namespace quilvane
