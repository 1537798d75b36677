// PNG output through libpng, for the contact sheet.
#pragma once

#include <string>

#include "image.h"

// Writes an 8-bit RGB PNG; throws std::runtime_error on failure.
void write_png(const std::string &path, const Image &image);
