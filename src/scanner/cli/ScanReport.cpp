/*
 * Writes scan findings to one stream, either as text lines or as one JSON object per line with a
 * "kind" field. It also draws or clears a one-line progress display on the error stream. Each
 * report call flushes, so every line is out as soon as it is written, even when the output is
 * piped.
 */
#include "scanner/cli/ScanReport.h"

#include "scanner/ThreatCategory.h"

#include <cstdio>
#include <ostream>

namespace veskar::scanner::cli {

void ScanReport::detection(const DetectionRow& row) {
    if (m_json)
        m_out << "{\"kind\":\"detection\",\"category\":"
              << jsonString(ThreatCategoryOf(row.threatName))
              << ",\"threat\":" << jsonString(row.threatName)
              << ",\"path\":" << jsonString(row.path) << "}\n";
    else
        m_out << row.path << ": " << row.threatName << " FOUND\n";
    // Flushing after each line lets a reader following the stream see detections while the scan
    // goes on.
    m_out.flush();
}

void ScanReport::suspicious(const std::string& path) {
    if (m_json)
        m_out << "{\"kind\":\"suspicious\",\"path\":" << jsonString(path) << "}\n";
    else
        m_out << path << ": SUSPICIOUS\n";
    m_out.flush();
}

void ScanReport::summary(std::int64_t total, std::int64_t examined, std::size_t detections,
                         std::size_t suspicious, double seconds) {
    char time[32];
    // Seconds are given with three decimals in both formats, so 2.5 prints as "2.500". In JSON the
    // value is written unquoted, as a number.
    std::snprintf(time, sizeof time, "%.3f", seconds);
    if (m_json) {
        m_out << "{\"kind\":\"summary\",\"total\":" << total << ",\"examined\":" << examined
              << ",\"detections\":" << detections << ",\"suspicious\":" << suspicious
              << ",\"seconds\":" << time << "}\n";
    } else {
        m_out << "\n----------- SCAN SUMMARY -----------\n"
              << "Files counted: " << total << "\n"
              << "Files examined: " << examined << "\n"
              << "Detections: " << detections << "\n"
              << "Suspicious files: " << suspicious << "\n"
              << "Time: " << time << " s\n";
    }
    m_out.flush();
}

void drawProgress(std::ostream& err, const ScanProgress& p) {
    std::string path = p.currentPath;
    // A long path keeps its last 47 characters behind "...", so the shown path is at most 50
    // characters, counted in bytes of the string.
    if (path.size() > 50) path = "..." + path.substr(path.size() - 47);
    if (p.locationRunning)
        err << "\r\033[K[locations " << p.locationEntriesChecked << "/" << p.locationEntryTotal
            << "] " << path;
    else
        err << "\r\033[K[" << p.examinedFileCount << "/" << p.totalFileCount << "] " << path;
    err.flush();
}

void clearProgress(std::ostream& err) {
    err << "\r\033[K";
    err.flush();
}

} // namespace veskar::scanner::cli
