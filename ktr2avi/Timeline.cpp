/*
 * Draws a join plan as one HTML page: an SVG with a row per channel over a common time axis, and a
 * table of the same rows. TimelinePage first gathers the rows and the earliest and latest time,
 * then has TicksFor choose the axis, and only then can it place anything, since the scale comes
 * from the outermost ticks. Each row is then walked once in order of start time, and that walk
 * yields both the drawing and the table's figures. Times are local calendar milliseconds
 * throughout.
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

// Pixels: the names' margin, the axis's width, a row's height and the room for tick labels above.
// Three rows give a picture 150 + 1100 + 40 = 1290 wide and 50 + 3 * 58 + 30 = 254 high.
constexpr int kLeft = 150, kWidth = 1100, kRow = 58, kTop = 50;
// A gap shorter than this is drawn and counted, but not labelled.
constexpr int64_t kShortestLabelledGapMs = 1000;
// Where a row's labels under its bands go: on the first of its lines where
// it lies clear of the labels before it, else only in the band's tooltip,
// so that the labels of many short gaps, or of a day among years, never lie
// over each other.
class LabelLines {
public:
    // Each line starts with its end far to the left, so the first label on it finds room.
    explicit LabelLines(size_t lines) : m_ends(lines, -1e9) {}
    // The line for a label centred at `x` (of the 10-pixel font), or -1.
    int Place(double x, const std::string& text) {
        // Reckons 6 pixels a character: "3 min 20 s" has 10 and reaches 30 to either side.
        const double half = 3.0 * static_cast<double>(text.size());
        for (size_t line = 0; line < m_ends.size(); ++line) {
            // With such a label at x = 200, the line is taken up to 230. The same label at 260
            // would begin at 230, short of the 4 pixels' clearance, and goes to the next line.
            if (x - half < m_ends[line] + 4) continue;
            m_ends[line] = x + half;
            return static_cast<int>(line);
        }
        return -1;
    }

private:
    // The right end of the last label on each line. Labels are best placed from left to right: one
    // that lies left of an earlier label is refused on that line even if there is room.
    std::vector<double> m_ends;
};

// Converts to UTF-8 first, as the page declares that charset. Going byte by byte is then enough:
// no byte of a multi-byte character equals one of the four marks.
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

// `format` must take exactly one double.
std::string Number(double value, const char* format = "%.1f") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "3 d 4 h", "2 h 05 min", "3 min 20 s", "4.5 s".
std::string Length(int64_t ms) {
    // Whole seconds, cut and not rounded, decide the unit: 273600000 ms are 76 h, so "3 d 4 h";
    // 7500000 ms give "2 h 05 min".
    const int64_t s = ms / 1000;
    if (s >= 86400) return std::to_string(s / 86400) + " d " + std::to_string(s / 3600 % 24) + " h";
    if (s >= 3600) return std::to_string(s / 3600) + " h " + Number(static_cast<double>(s / 60 % 60), "%02.0f") + " min";
    if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return Number(static_cast<double>(ms) / 1000.0) + " s";
}

std::string Megabytes(uint64_t bytes) { return Number(static_cast<double>(bytes) / 1048576.0) + " MB"; }

struct Row {
    std::string name;
    // These point into the plan, which has to outlive the rows.
    std::vector<const TimedRecording*> recordings;
};

// Also the key by which a row decides that its pictures change, so a different frame rate alone is
// no change.
std::string VideoWords(const RecordingFormat& format) {
    return VideoCodecName(format) + " " + std::to_string(format.video.width) + "x" + std::to_string(format.video.height);
}

struct Tick {
    int64_t ms;
    std::string label;
    bool major;  // a day's, month's or year's first tick: drawn darker
};

// The ticks of an axis from `first` to `last`: the finest of whole minutes,
// hours, days, months or years that gives a dozen ticks at most, labelled as
// a person writes them ("22:00", "2023-11-14", "2023-11", "2023").
std::vector<Tick> TicksFor(int64_t first, int64_t last) {
    constexpr int64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;
    constexpr size_t kMostTicks = 12;
    // An empty range is widened so that the outermost ticks differ; the scale in TimelinePage
    // divides by their distance.
    if (last <= first) last = first + 1;
    for (const int64_t step : {kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour, 3 * kHour,
                               6 * kHour, 12 * kHour, kDay, 2 * kDay, 7 * kDay}) {
        // Rounds outward to whole steps so that the ticks enclose the range. 22:03 to 22:41 would
        // need 39 ticks by the minute, but by 5 minutes it runs from 22:00 to 22:45 with 10, which
        // is taken.
        const int64_t from = first / step * step, to = (last + step - 1) / step * step;
        if (static_cast<size_t>((to - from) / step) + 1 > kMostTicks) continue;
        std::vector<Tick> ticks;
        for (int64_t ms = from; ms <= to; ms += step) {
            const std::string words = DateTimeWords(ms, false);  // "2023-11-14 22:00:00"
            const bool midnight = ms % kDay == 0;
            // The first tick and each midnight carry the date, so that the bare times after them
            // can be read. The cuts rely on the fixed width of DateTimeWords.
            const std::string label = step >= kDay                       ? words.substr(0, 10)
                                      : midnight || ticks.empty()        ? words.substr(0, 16)
                                                                         : words.substr(11, 5);
            int64_t year = 0;
            int month = 1, day = 1;
            DateOf(ms, year, month, day);
            const bool monthsFirst = day == 1;
            ticks.push_back({ms, label, step >= kDay ? monthsFirst : midnight});
        }
        return ticks;
    }
    // Months and years, by the calendar.
    auto yearMonth = [](int64_t ms, int64_t& year, int& month) {
        int day = 1;
        DateOf(ms, year, month, day);
    };
    int64_t firstYear = 0, lastYear = 0;
    int firstMonth = 1, lastMonth = 1;
    yearMonth(first, firstYear, firstMonth);
    yearMonth(last, lastYear, lastMonth);
    for (const int months : {1, 3, 6, 12, 24, 60, 120, 240, 600, 1200}) {
        // Rounds down to a multiple of the step, so quarters start in January, April, July or
        // October: 2023-11 is 24286, which goes to 24285 by threes, and that is 2023-10.
        int64_t index = (firstYear * 12 + firstMonth - 1) / months * months;  // months since year 0
        std::vector<Tick> ticks;
        for (;; index += months) {
            const int64_t year = index / 12;
            const int month = static_cast<int>(index % 12) + 1;
            int64_t ms = 0;
            if (!DateTimeMs(year, month, 1, 0, 0, 0, ms)) ms = 0;
            char label[32];
            if (months < 12) {
                std::snprintf(label, sizeof label, "%04lld-%02d", static_cast<long long>(year), month);
            } else {
                std::snprintf(label, sizeof label, "%04lld", static_cast<long long>(year));
            }
            // With steps of whole years the darker ticks are the years divisible by five steps: by
            // 5 for yearly ticks, by 10 for two-yearly ones.
            ticks.push_back({ms, label, months < 12 ? month == 1 : year % (months / 12 * 5) == 0});
            // Stops at the first tick that reaches `last`, or at the thirteenth, which rules this
            // step out.
            if (ms >= last || ticks.size() > kMostTicks) break;
        }
        if (ticks.size() <= kMostTicks) return ticks;
    }
    // Too long even for ticks a century apart: only the two ends are marked.
    return {{first, DateTimeWords(first, false), true}, {last, DateTimeWords(last, false), true}};
}

}  // namespace

std::string TimelinePage(const JoinPlan& plan) {
    // The channels' rows, in the plan's order; a channel's outputs are one row.
    std::vector<Row> rows;
    // Holds indices and not pointers, because `rows` may move its elements as it grows.
    std::map<std::string, size_t> byName;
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
    if (rows.empty()) first = last = 0;
    // Unreadable recordings stand where their names or modification times put them.
    struct Unread {
        // Points into plan.leftOut.
        const LeftOut* recording;
        std::string channel;
        int64_t ms;
    };
    std::vector<Unread> unread;
    for (const LeftOut& recording : plan.leftOut) {
        TimeSource from = TimeSource::Modified;
        int64_t ms = 0;
        // The length is unknown, so 0 is passed and a modification time stands unshifted. A
        // recording without any time gets no mark, but is still in the list at the page's end.
        if (!FirstPictureTime(recording.source, RecordingFormat(), 0, 0, from, ms)) continue;
        unread.push_back({&recording, GroupIntoChannels({recording.source}).front().name, ms});
        first = std::min(first, ms);
        last = std::max(last, ms);
        // emplace succeeds only for a channel that has no row yet, so one of which nothing could
        // be read still appears, with no recordings.
        if (byName.emplace(unread.back().channel, rows.size()).second) rows.push_back({unread.back().channel, {}});
    }
    if (rows.empty()) first = last = 0;
    const std::vector<Tick> ticks = TicksFor(first, last);
    const int64_t from = ticks.front().ms, to = ticks.back().ms;
    // On an axis from 22:00 to 22:45, 22:09 is a fifth of the way: 150 + 0.2 * 1100 = 370.
    auto x = [&](int64_t ms) { return kLeft + static_cast<double>(ms - from) * kWidth / static_cast<double>(to - from); };
    const int height = kTop + static_cast<int>(rows.size()) * kRow + 30;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kLeft + kWidth + 40) +
                      "\" height=\"" + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // The ticks come first because SVG paints in document order: the bands then cover the lines.
    for (const Tick& tick : ticks) {
        svg += "<line x1=\"" + Number(x(tick.ms)) + "\" y1=\"" + std::to_string(kTop - 8) + "\" x2=\"" + Number(x(tick.ms)) +
               "\" y2=\"" + std::to_string(height - 24) + "\" stroke=\"" + (tick.major ? "#888" : "#ddd") + "\"/>\n";
        svg += "<text x=\"" + Number(x(tick.ms)) + "\" y=\"" + std::to_string(kTop - 14) +
               "\" text-anchor=\"middle\" fill=\"#444\">" + tick.label + "</text>\n";
    }
    std::string table;
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        // The lanes, gaps and overlaps below all rely on this order.
        std::sort(row.recordings.begin(), row.recordings.end(),
                  [](const TimedRecording* a, const TimedRecording* b) { return a->firstMs < b->firstMs; });
        const int y = kTop + static_cast<int>(r) * kRow;
        svg += "<text x=\"8\" y=\"" + std::to_string(y + 20) + "\" font-weight=\"bold\">" + Escape(row.name) + "</text>\n";
        // Recordings that overlap go in lanes of their own, one over the other.
        std::vector<int64_t> laneEnds;
        std::vector<size_t> lanes;
        for (const TimedRecording* recording : row.recordings) {
            // The topmost lane that is free again. 10:00-10:30, 10:20-10:50 and 10:30-11:00 take
            // lanes 0, 1 and 0: one that starts just as another ends shares its lane.
            size_t lane = 0;
            while (lane < laneEnds.size() && laneEnds[lane] > recording->firstMs) ++lane;
            if (lane == laneEnds.size()) laneEnds.push_back(0);
            laneEnds[lane] = recording->EndMs();
            lanes.push_back(lane);
        }
        // The lanes share 26 pixels, so two get 13 each. The max avoids dividing by zero in a row
        // with only unread recordings.
        const double laneHeight = 26.0 / static_cast<double>(std::max<size_t>(1, laneEnds.size()));
        // `end` is the latest end so far, and INT64_MIN before the first recording, which
        // therefore has neither gap nor overlap.
        int64_t recorded = 0, longest = 0, end = INT64_MIN;
        size_t gaps = 0, overlaps = 0;
        LabelLines gapLabels(2), overlapLabels(1);
        uint64_t bytes = 0;
        std::set<std::string> videos;
        for (size_t k = 0; k < row.recordings.size(); ++k) {
            const TimedRecording* recording = row.recordings[k];
            const int64_t stop = recording->EndMs();
            // A break that IsGap does not accept gets no band and is not counted.
            if (end != INT64_MIN && IsGap(end, recording->firstMs, recording->PictureMs())) {
                // The gap: a band with its length under it.
                const int64_t gap = recording->firstMs - end;
                ++gaps;
                longest = std::max(longest, gap);
                // At least a pixel, or a gap of seconds would vanish on an axis of months.
                const double left = x(end), width = std::max(1.0, x(recording->firstMs) - left);
                svg += "<rect x=\"" + Number(left) + "\" y=\"" + std::to_string(y + 12) + "\" width=\"" + Number(width) +
                       "\" height=\"10\" fill=\"#f4d6d6\"><title>gap of " + Length(gap) + " from " + DateTimeWords(end, true) +
                       "</title></rect>\n";
                // A gap under the limit never asks for a place, so it takes no room from longer
                // ones.
                const int line = gap >= kShortestLabelledGapMs ? gapLabels.Place(left + width / 2, Length(gap)) : -1;
                if (line >= 0)
                    svg += "<text x=\"" + Number(left + width / 2) + "\" y=\"" + std::to_string(y + 41 + 11 * line) +
                           "\" text-anchor=\"middle\" fill=\"#b03030\" font-size=\"10\">" + Length(gap) + "</text>\n";
            } else if (end != INT64_MIN && recording->firstMs < end) {
                // The overlap: a band under both, with its length.
                const int64_t overlap = std::min(end, stop) - recording->firstMs;
                ++overlaps;
                // A recording that lies wholly inside an earlier one overlaps only for its own
                // length, hence the smaller of the two ends.
                const double left = x(recording->firstMs), width = std::max(2.0, x(std::min(end, stop)) - left);
                svg += "<rect x=\"" + Number(left) + "\" y=\"" + std::to_string(y + 31) + "\" width=\"" + Number(width) +
                       "\" height=\"5\" fill=\"#e08a00\"><title>overlap of " + Length(overlap) + " from " +
                       DateTimeWords(recording->firstMs, true) + "</title></rect>\n";
                if (overlapLabels.Place(left + width / 2, "overlap " + Length(overlap)) >= 0)
                    svg += "<text x=\"" + Number(left + width / 2) + "\" y=\"" + std::to_string(y + 47) +
                           "\" text-anchor=\"middle\" fill=\"#a06000\" font-size=\"10\">overlap " + Length(overlap) +
                           "</text>\n";
            }
            // Time recorded counts an overlap once.
            const int64_t fresh = end == INT64_MIN ? recording->firstMs : std::max(recording->firstMs, end);
            // 10:00-10:30 and 10:20-10:50 add 30 and then 20 minutes, 50 in all. For a recording
            // wholly inside an earlier one the difference is negative and counts as 0.
            recorded += std::max<int64_t>(0, stop - fresh);
            // The max keeps a short recording inside a longer one from pulling the end back, which
            // would show a gap that is not there.
            end = std::max(end, stop);
            bytes += recording->bytes;
            videos.insert(VideoWords(recording->format));
            const double left = x(recording->firstMs), width = std::max(2.0, x(stop) - left);
            // Kept raw here and escaped as a whole when written. The cast makes the rate a true
            // quotient: 30000 over 1001 reads 29.97.
            const std::string title = fs::FileName(recording->source) + "\n" + DateTimeWords(recording->firstMs, true) + " to " +
                                      DateTimeWords(stop, true) + "\n" + VideoWords(recording->format) + ", " +
                                      Number(static_cast<double>(recording->format.video.PlayedRate()) /
                                             recording->format.video.PlayedScale(), "%g") +
                                      " fps; sound: " + SoundName(recording->format);
            // The lanes fill y + 4 to y + 30 of the row; the overlap band at y + 31 and the labels
            // from y + 41 down stay clear of them.
            svg += "<rect x=\"" + Number(left) + "\" y=\"" + Number(y + 4 + laneHeight * static_cast<double>(lanes[k])) +
                   "\" width=\"" + Number(width) + "\" height=\"" + Number(laneHeight) +
                   "\" rx=\"3\" fill=\"#3a78c2\" stroke=\"#1d4f8a\"><title>" + Escape(title) + "</title></rect>\n";
        }
        // Unread recordings are only marked: they fill no gap and add nothing to the recorded
        // time.
        size_t notRead = 0;
        for (const Unread& mark : unread) {
            if (mark.channel != row.name) continue;
            ++notRead;
            // Moved left by half its 3 pixels, so that the mark is centred on its time.
            svg += "<rect x=\"" + Number(x(mark.ms) - 1.5) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"3\" height=\"34\" fill=\"#d00000\"><title>not read: " + Escape(fs::FileName(mark.recording->source)) +
                   ": " + Escape(mark.recording->reason) + "</title></rect>\n";
            svg += "<text x=\"" + Number(x(mark.ms)) + "\" y=\"" + std::to_string(y - 1) +
                   "\" text-anchor=\"middle\" fill=\"#d00000\" font-size=\"11\">&#x2716;</text>\n";
        }
        const bool changes = videos.size() > 1;
        std::string videoWords;
        for (const std::string& video : videos) videoWords += (videoWords.empty() ? "" : ", ") + video;
        // The last time is `end`, as the recording that starts last need not end last. An empty
        // row shows "-": it has no front() and its `end` was never set.
        table += "<tr><td>" + Escape(row.name) + "</td><td>" +
                 (row.recordings.empty() ? "-" : DateTimeWords(row.recordings.front()->firstMs, true)) + "</td><td>" +
                 (row.recordings.empty() ? "-" : DateTimeWords(end, true)) + "</td><td>" + Length(recorded) + "</td><td>" +
                 std::to_string(gaps) + "</td><td>" + (gaps > 0 ? Length(longest) : "-") + "</td><td>" +
                 std::to_string(overlaps) + "</td><td>" + std::to_string(row.recordings.size()) +
                 (notRead > 0 ? " (and " + std::to_string(notRead) + " not read)" : "") + "</td><td>" + Megabytes(bytes) +
                 "</td><td>" + (changes ? "<b>changes</b>: " : "") + Escape(videoWords) + "</td></tr>\n";
    }
    svg += "</svg>\n";
    std::string left;
    for (const LeftOut& recording : plan.leftOut)
        left += "<li>" + Escape(recording.source) + ": " + Escape(recording.reason) + "</li>\n";
    // The times in the heading are the recordings' own, not the rounded ones of the axis.
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Recordings at a glance</title>\n"
           "<style>body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse;margin-top:16px}"
           "td,th{border:1px solid #ccc;padding:4px 8px;text-align:left}th{background:#eef}</style></head><body>\n"
           "<h1>Recordings at a glance</h1>\n<p>" + std::to_string(rows.size()) + (rows.size() == 1 ? " channel" : " channels") +
           " from " + DateTimeWords(first, true) +
           " to " + DateTimeWords(last, true) +
           ". Blue: recorded; red: gaps (a picture's spacing or more, labelled from a second); orange: overlaps; &#x2716;: a recording that could not be read.</p>\n" + svg +
           "<table><tr><th>channel</th><th>first</th><th>last</th><th>recorded</th><th>gaps</th>"
           "<th>longest gap</th><th>overlaps</th><th>recordings</th><th>bytes</th><th>pictures</th></tr>\n" + table + "</table>\n" +
           (left.empty() ? "" : "<h2>Not read</h2><ul>\n" + left + "</ul>\n") + "</body></html>\n";
}
