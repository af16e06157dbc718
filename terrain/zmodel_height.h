#pragma once

#include "common/user_interface.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

inline constexpr const char* kOutsideZmodelMessage = "Point falls outside Zmodel!";

// The terrain height of the cell that holds (x, y); 0 with the message
// "Point falls outside Zmodel!" for a point outside the grid. Needs a loaded model.
double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui);

}  // namespace kuvo3
