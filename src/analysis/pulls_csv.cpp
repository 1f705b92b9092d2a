/*
 * Builds every row in one string and hands it to the stream in a single insertion; the sample
 * columns go out as integers, the five figures after them through appendShortest.
 */
#include "pulls_csv.h"

#include <string>

#include "decoder/csv_export.h"

namespace darvelon::analysis {

void writePullsCsv(const std::vector<Pull>& pulls, std::ostream& out) {
    std::string text = kPullsCsvHeader;
    for (const Pull& p : pulls) {
        text += std::to_string(p.startSample);
        text += ',';
        text += std::to_string(p.endSample);
        for (const double value : {p.seconds(), p.speedStartRpm, p.speedEndRpm, p.rpmPerSecond(), p.angleMeanDeg}) {
            text += ',';
            decoder::appendShortest(text, value);
        }
        text += '\n';
    }
    out << text;
}

}  // namespace darvelon::analysis
