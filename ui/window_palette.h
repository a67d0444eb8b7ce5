// The window's colours: the classic three-dimensional scheme the form was
// drawn for, with a grey button face that the pages paint, white button
// highlights for the engraved credits, and a dark highlight colour that reads
// well on the button face (the version line is drawn in it).
#pragma once

#include <QPalette>

namespace pixloom {

QPalette WindowPalette();

}  // namespace pixloom
