/*
 * Draws a join plan as an HTML page holding an SVG chart and a table. TimelinePage first groups
 * the plan's recordings into a row per channel and finds the earliest start and latest end. From
 * these it picks the tick step and the axis ends, which fix the mapping from time to pixels. One
 * pass over each row, sorted by start, then draws bars and gaps and gathers the sums for the
 * channel's table line. Chart and table are built as separate strings and joined at the end with
 * the list of recordings left out.
 */
#include "ktr2avi/Timeline.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "ktr2avi/Channels.h"
#include "ktr2avi/Console.h"
#include "ktr2avi/FileSystem.h"

namespace {

// Pixels: the axis runs from x = 150 to 1250, and row r starts at y = 50 + 58 * r.
constexpr int kLeft = 150, kWidth = 1100, kRow = 58, kTop = 50;
// A gap shorter than this is not drawn.
constexpr int64_t kShortestGapMs = 1000;

// Converts to UTF-8 before escaping: there, bytes of a longer character are all above 127 and
// cannot be mistaken for one of the four escaped here.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : console::ToUtf8(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Number(double value, const char* format = "%.1f") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "2 h 05 min", "3 min 20 s", "4.5 s".
std::string Length(int64_t ms) {
    // 7500 s gives 2 h, and 7500 / 60 % 60 = 5 gives "05 min". From a minute up, fractions of a
    // second are dropped.
    const int64_t s = ms / 1000;
    if (s >= 3600) return std::to_string(s / 3600) + " h " + Number(static_cast<double>(s / 60 % 60), "%02.0f") + " min";
    if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return Number(static_cast<double>(ms) / 1000.0) + " s";
}

std::string Megabytes(uint64_t bytes) { return Number(static_cast<double>(bytes) / 1048576.0) + " MB"; }

// Points into the plan's recordings, so the plan must outlive the rows.
struct Row {
    std::string name;
    std::vector<const TimedRecording*> recordings;
};

std::string VideoWords(const RecordingFormat& format) {
    return VideoCodecName(format) + " " + std::to_string(format.video.width) + "x" + std::to_string(format.video.height);
}

}  // namespace

std::string TimelinePage(const JoinPlan& plan) {
    // The channels' rows, in the plan's order; a channel's outputs are one row.
    std::vector<Row> rows;
    // Maps a channel to its index in `rows`; the vector keeps the plan's order, which a walk over
    // the map would not.
    std::map<std::string, size_t> byName;
    // Start at the opposite extremes so that the first recording replaces both.
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const JoinedOutput& output : plan.outputs) {
        auto found = byName.find(output.channel);
        if (found == byName.end()) {
            found = byName.emplace(output.channel, rows.size()).first;
            rows.push_back({output.channel, {}});
        }
        for (const TimedRecording& recording : output.recordings) {
            rows[found->second].recordings.push_back(&recording);
            first = std::min(first, recording.firstMs);
            last = std::max(last, recording.EndMs());
        }
    }
    // With no channels the extremes would still be in place and their difference would overflow.
    // Zero gives an empty chart with a one-minute axis.
    if (rows.empty()) first = last = 0;
    // The axis: whole minutes, hours or days around the recordings, at most a dozen ticks.
    const int64_t minute = 60000, hour = 60 * minute, day = 24 * hour;
    const int64_t span = last - first;
    int64_t step = day;
    // Takes the first step that fits at most 12 times into the span, by whole division: 45 minutes
    // holds 45 steps of one minute but 9 of five, so the step is 5 minutes. Longer spans than the
    // list covers stay at a day.
    for (const int64_t each : {minute, 5 * minute, 10 * minute, 15 * minute, 30 * minute, hour, 3 * hour, 6 * hour, day}) {
        if (span / each <= 12) {
            step = each;
            break;
        }
    }
    // Rounds outwards to whole steps: 22:07 to 22:52 with 5-minute steps gives an axis from 22:05
    // to 22:55. When the last time falls on `from`, one more step keeps the axis from having no
    // length, which x() divides by.
    const int64_t from = (first / step) * step, to = ((last + step - 1) / step) * step + (last == from ? step : 0);
    // On that axis 22:30 is 25 of 50 minutes along, so x = 150 + 550 = 700.
    auto x = [&](int64_t ms) { return kLeft + static_cast<double>(ms - from) * kWidth / static_cast<double>(to - from); };
    const int height = kTop + static_cast<int>(rows.size()) * kRow + 30;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kLeft + kWidth + 40) +
                      "\" height=\"" + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    for (int64_t tick = from; tick <= to; tick += step) {
        const std::string words = CivilWords(tick);  // "2023-11-14 22:00:00.000"
        const bool midnight = tick % day == 0;
        // The date is shown at the first tick and at midnights only. The offsets rely on the
        // layout of CivilWords: ten characters of date, a space, then the time.
        const std::string label = midnight || tick == from ? words.substr(0, 10) + " " + words.substr(11, 5) : words.substr(11, 5);
        svg += "<line x1=\"" + Number(x(tick)) + "\" y1=\"" + std::to_string(kTop - 8) + "\" x2=\"" + Number(x(tick)) +
               "\" y2=\"" + std::to_string(height - 24) + "\" stroke=\"" + (midnight ? "#888" : "#ddd") + "\"/>\n";
        svg += "<text x=\"" + Number(x(tick)) + "\" y=\"" + std::to_string(kTop - 14) + "\" text-anchor=\"middle\" fill=\"#444\">" +
               label + "</text>\n";
    }
    std::string table;
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        // The gap search below needs the recordings in order of start.
        std::sort(row.recordings.begin(), row.recordings.end(),
                  [](const TimedRecording* a, const TimedRecording* b) { return a->firstMs < b->firstMs; });
        const int y = kTop + static_cast<int>(r) * kRow;
        svg += "<text x=\"8\" y=\"" + std::to_string(y + 20) + "\" font-weight=\"bold\">" + Escape(row.name) + "</text>\n";
        // `end` is the latest end so far in this row; INT64_MIN means no recording yet, so no gap
        // comes before the first.
        int64_t recorded = 0, longest = 0, end = INT64_MIN;
        size_t gaps = 0;
        uint64_t bytes = 0;
        std::set<std::string> videos;
        for (const TimedRecording* recording : row.recordings) {
            const int64_t stop = recording->EndMs();
            if (end != INT64_MIN && recording->firstMs - end >= kShortestGapMs) {
                // The gap: a hatched band with its length over it.
                const int64_t gap = recording->firstMs - end;
                ++gaps;
                longest = std::max(longest, gap);
                // At least one pixel wide, so a short gap still shows on an axis of days.
                const double left = x(end), width = std::max(1.0, x(recording->firstMs) - left);
                svg += "<rect x=\"" + Number(left) + "\" y=\"" + std::to_string(y + 12) + "\" width=\"" + Number(width) +
                       "\" height=\"10\" fill=\"#f4d6d6\"><title>gap of " + Length(gap) + " from " + CivilWords(end) +
                       "</title></rect>\n";
                // Labels alternate between two heights, the first at 41 and the second at 52, so
                // those of neighbouring gaps are less likely to overlap.
                svg += "<text x=\"" + Number(left + width / 2) + "\" y=\"" + std::to_string(y + (gaps % 2 ? 41 : 52)) +
                       "\" text-anchor=\"middle\" fill=\"#b03030\" font-size=\"10\">" + Length(gap) + "</text>\n";
            }
            recorded += stop - recording->firstMs;
            // The maximum matters when recordings overlap: after 0-60 s and 10-20 s the end stays
            // at 60 s, so one starting at 61 s follows a gap of 1 s, not 41 s.
            end = std::max(end, stop);
            bytes += recording->bytes;
            // A set, so one codec and size counts once however many recordings have it; a second
            // entry marks the channel as changing.
            videos.insert(VideoWords(recording->format));
            const double left = x(recording->firstMs), width = std::max(2.0, x(stop) - left);
            // Left unescaped here, since the whole title goes through Escape when the bar is
            // written.
            const std::string title = fs::FileName(recording->source) + "\n" + CivilWords(recording->firstMs) + " to " +
                                      CivilWords(stop) + "\n" + VideoWords(recording->format) + ", " +
                                      Number(static_cast<double>(recording->format.video.PlayedRate()) /
                                             recording->format.video.PlayedScale(), "%g") +
                                      " fps; sound: " + SoundName(recording->format);
            svg += "<rect x=\"" + Number(left) + "\" y=\"" + std::to_string(y + 4) + "\" width=\"" + Number(width) +
                   "\" height=\"26\" rx=\"3\" fill=\"#3a78c2\" stroke=\"#1d4f8a\"><title>" + Escape(title) + "</title></rect>\n";
        }
        const bool changes = videos.size() > 1;
        table += "<tr><td>" + Escape(row.name) + "</td><td>" + CivilWords(row.recordings.front()->firstMs) + "</td><td>" +
                 CivilWords(end) + "</td><td>" + Number(static_cast<double>(recorded) / 3600000.0, "%.2f") + "</td><td>" +
                 std::to_string(gaps) + "</td><td>" + (gaps > 0 ? Length(longest) : "-") + "</td><td>" +
                 std::to_string(row.recordings.size()) + "</td><td>" + Megabytes(bytes) + "</td><td>" +
                 (changes ? "<b>changes</b>: " : "") + Escape([&] {
                     std::string all;
                     for (const std::string& video : videos) all += (all.empty() ? "" : ", ") + video;
                     return all;
                 }()) + "</td></tr>\n";
    }
    svg += "</svg>\n";
    std::string left;
    for (const LeftOut& recording : plan.leftOut)
        left += "<li>" + Escape(recording.source) + ": " + Escape(recording.reason) + "</li>\n";
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Recordings at a glance</title>\n"
           "<style>body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse;margin-top:16px}"
           "td,th{border:1px solid #ccc;padding:4px 8px;text-align:left}th{background:#eef}</style></head><body>\n"
           "<h1>Recordings at a glance</h1>\n<p>" + std::to_string(rows.size()) + " channels from " + CivilWords(first) +
           " to " + CivilWords(last) + ". Blue: recorded; red: gaps of a second or more.</p>\n" + svg +
           "<table><tr><th>channel</th><th>first</th><th>last</th><th>hours recorded</th><th>gaps</th>"
           "<th>longest gap</th><th>recordings</th><th>bytes</th><th>pictures</th></tr>\n" + table + "</table>\n" +
           (left.empty() ? "" : "<h2>Not read</h2><ul>\n" + left + "</ul>\n") + "</body></html>\n";
}
