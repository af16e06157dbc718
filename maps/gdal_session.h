#pragma once

#include <string>

namespace kuvo3 {

// GDAL's drivers, registered once per process (GDAL guards repeated calls, this saves them).
void RegisterGdalDrivers();

// GDAL's last error text on this thread after ": ", or nothing when it gave none.
std::string GdalReason();

// Silences GDAL's own printing while an object of this type lives on this thread; the
// failures are returned as values instead.
class QuietGdalErrors {
public:
    QuietGdalErrors();
    ~QuietGdalErrors();
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

}  // namespace kuvo3
