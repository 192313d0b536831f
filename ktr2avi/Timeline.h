// The archive at a glance: one self-contained HTML page (no network, no
// script) with a row per channel and a bar per recording on a time-of-day
// axis of days and hours, the gaps drawn and labelled with their length, a
// title over each bar (file, start and end, pictures and sound), and a table
// per channel: first and last time, hours recorded, gaps, the longest gap,
// recordings, bytes, and whether its picture size or codec changes.
#pragma once

#include <string>

#include "ktr2avi/Join.h"

// The page of a plan made without a window (every recording of each channel).
std::string TimelinePage(const JoinPlan& plan);
