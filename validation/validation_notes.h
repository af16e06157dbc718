#pragma once

#include <array>
#include <string>
#include <vector>

#include "validation/accuracy.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"

namespace kuvo3::validation {

// What a reader of the figures must know: repeated plot numbers and which line counted,
// rows and lines that could not be read, the plots left out per attribute and why,
// and negative estimates. One sentence each.
std::vector<std::string> ValidationNotes(const FieldTable& field, const ResultsTable& results,
                                         const std::array<AttributeAccuracy, kAttributeCount>& accuracy);

}  // namespace kuvo3::validation
