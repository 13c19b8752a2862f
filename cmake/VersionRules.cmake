# quilvane_compose_version(<out> <base> <distance> <hash> <dirty>)
#
# The program version from the project's release number <base> and what git
# says about the checkout: <distance> commits since the release tag, the short
# commit <hash> (empty outside a git checkout) and whether it has uncommitted
# changes. A clean build of the tagged commit, or one without git, is the
# release itself; anything else names its commit. The result is also a Debian
# upstream version that sorts after the release and grows along a branch.
function(quilvane_compose_version out base distance hash dirty)
  if(hash STREQUAL "" OR (distance EQUAL 0 AND NOT dirty))
    set(version "${base}")
  else()
    set(version "${base}+${distance}.g${hash}")
    if(dirty)
      string(APPEND version ".dirty")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
