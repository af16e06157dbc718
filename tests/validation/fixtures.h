#pragma once

#include <string>

namespace kuvo3::validation::testing {

// Five results lines: plot 2 has no G estimate, plot 3 a negative N, plot 5 no field row.
inline const std::string kResultsText =
    "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
    "001,10.00,20.00,110.0,20.0,1000,18.0,20.0,\r\n"
    "002,11.00,21.00,90.0,,800,12.0,15.0,\r\n"
    "003,12.00,22.00,130.0,25.0,-50,20.0,24.0,\r\n"
    "005,13.00,23.00,70.0,9.0,400,11.0,12.0,\r\n";

// Four field plots: plot 2 has no N, plot 4 has no results line.
inline const std::string kFieldText =
    "plot,vol,g,n,hgm,dgm\r\n"
    "1,100,18,900,17,19\r\n"
    "2,100,16,,12,16\r\n"
    "3,120,24,100,21,25\r\n"
    "4,50,5,500,10,10\r\n";

inline const std::string kColumns = "Vol=vol,G=g,N=n,HGM=hgm,DGM=dgm";

}  // namespace kuvo3::validation::testing
