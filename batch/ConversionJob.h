// One queued conversion: the paths read from its row when Convert was pressed.
#pragma once

#include <cstdint>
#include <string>

struct ConversionJob {
    std::string sourcePath;
    std::string outputPath;
    int32_t handle;   // the converter handle while it runs; kNoConverter otherwise
    int32_t row;      // the row that shows it: its index when Convert was pressed
    int32_t percent;  // the last progress the library reported; 0 until polled
};

enum : int32_t { kNoConverter = -1 };
enum : unsigned { IDT_PROGRESS = 3000 };
enum : unsigned { kTickPeriodMs = 1000, kStartWaitMs = 1000 };
enum : int32_t { MAX_ACTIVE_CONVERSIONS = 1, kCompletePercent = 100 };
