#pragma once

namespace kuvo3 {

// How a step ended.
enum class StepOutcome {
    Completed,    // ran to its end (messages along the way included)
    Failed,       // a failure ended it early; a message has said why
    Interrupted,  // the program is closing; the step stopped at a yield
};

}  // namespace kuvo3
