#pragma once

namespace QVLib::QV {

// One song's take entries and their per-virtual-track lists.
class CTakeEventTable {};

}  // namespace QVLib::QV
