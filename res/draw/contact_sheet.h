// The contact sheet: every picture as stored, under its number, followed by
// previews of each gauge as the host composes it.
#pragma once

#include <vector>

#include "catalogue.h"
#include "image.h"

struct StoredPicture {
  const Picture *picture;
  Image shown;
};

Image make_contact_sheet(const std::vector<StoredPicture> &pictures, const Fonts &fonts);
