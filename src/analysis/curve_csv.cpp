/*
 * Writes curve tables as CSV: the header and every row are built into one string with the shared
 * edge and figure helpers, then sent to the stream in a single write.
 */
#include "curve_csv.h"

#include <string>

#include "decoder/csv_export.h"

namespace darvelon::analysis {

namespace {

void appendEdges(std::string& text, double fromRpm, double toRpm) {
    decoder::appendShortest(text, fromRpm);
    text += ',';
    decoder::appendShortest(text, toRpm);
}

void appendFigures(std::string& text, const CurveBin& b) {
    text += std::to_string(b.frames);
    for (const double value : {b.meanDeg, b.minDeg, b.maxDeg}) {
        text += ',';
        decoder::appendShortest(text, value);
    }
}

}  // namespace

void writeCurveCsv(const std::vector<CurveBin>& bins, std::ostream& out) {
    std::string text = kCurveCsvHeader;
    for (const CurveBin& b : bins) {
        appendEdges(text, b.fromRpm, b.toRpm);
        text += ',';
        appendFigures(text, b);
        text += '\n';
    }
    out << text;
}

void writeComparedCurveCsv(const std::vector<ComparedBin>& bins, std::ostream& out) {
    std::string text = kComparedCurveCsvHeader;
    for (const ComparedBin& b : bins) {
        appendEdges(text, b.fromRpm, b.toRpm);
        text += ',';
        if (b.shown) appendFigures(text, *b.shown);
        else text += ",,,";
        text += ',';
        if (b.reference) {
            text += std::to_string(b.reference->frames);
            text += ',';
            decoder::appendShortest(text, b.reference->meanDeg);
        } else {
            // The reference gives only frames and mean, so its absence leaves two empty cells.
            text += ',';
        }
        text += ',';
        // The difference cell stays empty unless both runs have frames in the bin.
        if (const auto diff = b.diffMeanDeg()) decoder::appendShortest(text, *diff);
        text += '\n';
    }
    out << text;
}

}  // namespace darvelon::analysis
