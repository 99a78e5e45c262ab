/*
 * Takes the engine's new records and adds each detection, then each suspicious path, to the rows.
 * The answer is the combined size of both lists.
 */
#include "scanner/PublishPendingRows.h"

namespace veskar::scanner {

std::size_t PublishPendingRows(ScanEngine& engine, ResultRows& rows) {
    NewRecords records = engine.takeNewRecords();
    for (const auto& d : records.detections)
        rows.addDetection(d);
    for (const auto& path : records.suspicious)
        rows.addSuspicious(path);
    return records.detections.size() + records.suspicious.size();
}

} // namespace veskar::scanner
