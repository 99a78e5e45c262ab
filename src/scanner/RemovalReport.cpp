/*
 * Turns what a removal left undone into text for the user. removalFailureLine adds a reason to a
 * path for the two outcomes that have one, and RemovalReport::tell shows each non-empty group as
 * its own dialog.
 */
#include "scanner/RemovalReport.h"

#include "common/WindowsPath.h"

namespace veskar::scanner {

using platform::DialogIcon;

std::string removalFailureLine(const std::string& path, RemovalOutcome outcome) {
    switch (outcome) {
    case RemovalOutcome::Changed:
        return path + "（文件在扫描后已被改变，没有清除）";
    case RemovalOutcome::Unreachable:
        return path + "（路径经过链接或不在驱动器之内，没有清除）";
    // A file that was removed, or is simply still there, gets its bare path.
    case RemovalOutcome::Removed:
    case RemovalOutcome::StillThere:
        break;
    }
    return path;
}

// Shows up to four dialogs in this order: the index error, then the files not quarantined, not
// removed and not logged.
void RemovalReport::tell(platform::Dialogs& dialogs) const {
    if (indexError) dialogs.showMessage("错误", *indexError, DialogIcon::Error);
    if (!notQuarantined.empty())
        dialogs.showMessage("错误",
                            messageWithPaths("以下文件无法隔离，没有清除：", notQuarantined),
                            DialogIcon::Warning);
    if (!notRemoved.empty())
        dialogs.showMessage("错误", messageWithPaths("以下文件无法清除：", notRemoved),
                            DialogIcon::Warning);
    if (!notLogged.empty())
        dialogs.showMessage("错误",
                            messageWithPaths("以下文件已经清除，但没有记入历史记录：", notLogged),
                            DialogIcon::Warning);
}

} // namespace veskar::scanner
