#include "terrain/zmodel_height.h"

namespace kuvo3 {

double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui) {
    double height = 0;
    if (ZmodelCellHeight(model, x, y, height)) return height;
    ui.ShowMessage(kOutsideZmodelMessage);
    return 0;
}

}  // namespace kuvo3
