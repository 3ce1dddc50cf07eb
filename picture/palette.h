// The picture's colours are the PC's text palette.
#pragma once

#include "pc/palette.h"

namespace picture {

using Rgb = pc::Rgb;
inline constexpr const std::array<Rgb, 16>& kVgaPalette = pc::kTextPalette;

}  // namespace picture
