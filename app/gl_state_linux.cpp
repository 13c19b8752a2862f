/*
 * Creates, fills and deletes the preview texture with plain OpenGL calls. The methods that bind it
 * first read the current 2D binding and put it back at the end, so the caller's binding survives.
 * Pixel-store settings are not saved; they are set to known values before each transfer. An image
 * of a new size passes from upload through create_texture, while a rectangle only goes into a
 * texture that already exists.
 */
#include <GL/gl.h>

#include <vector>

#include "app/gl_state.h"
#include "ui/preview_rect.h"

namespace quilvane {

namespace {

// GL keeps an error flag until it is read. Flags raised earlier are drained here, or
// create_texture would take them for a failure of its own allocation.
void clear_gl_errors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Rows of `row_length` pixels (0: as wide as the upload), whatever the GUI
// backend left set.
void set_unpack_layout(GLint row_length = 0) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

}  // namespace

// Leaves width_ and height_ as they were, so only texture_ tells whether a texture exists.
void GlState::release() {
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
}

void GlState::create_texture(int width, int height) {
    release();

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    clear_gl_errors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Cleared once per run, so tiles not yet uploaded show as nothing.
    const std::vector<unsigned char> clear(width > 0 && height > 0
                                               ? static_cast<std::size_t>(width) *
                                                     static_cast<std::size_t>(height) * 4
                                               : 0);
    set_unpack_layout();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 clear.empty() ? nullptr : clear.data());
    const bool created = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (!created) {
        glDeleteTextures(1, &texture);  // e.g. a size beyond the driver's limit
        return;
    }
    texture_ = texture;
    width_ = width;
    height_ = height;
}

void GlState::upload(const void* pixels, int width, int height) {
    if (texture_ == 0 || pixels == nullptr) {
        return;
    }
    if (width != width_ || height != height_) {
        create_texture(width, height);
        if (texture_ == 0) {
            return;
        }
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture_);
    set_unpack_layout();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void GlState::upload_rect(const void* pixels, int row_pitch, int x, int y, int w, int h) {
    if (texture_ == 0 || pixels == nullptr ||
        !preview_rect_fits(row_pitch, x, y, w, h, width_, height_)) {
        return;
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // GL counts the row length in pixels, not bytes: a pitch of 7680 bytes gives 1920, so a
    // narrower rectangle skips the rest of each source row.
    set_unpack_layout(row_pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Back to tightly packed rows, so that a later upload elsewhere does not inherit this stride.
    set_unpack_layout();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace quilvane
