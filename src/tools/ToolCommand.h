#pragma once

#include "common/Result.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace veskar::tools {

// Exit statuses of the data tool.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1; // a file could not be read or written
inline constexpr int ExitUsage = 2;  // unknown command, option or seed

struct ToolStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using Args = std::vector<std::string>;

int runInit(const Args& args, ToolStreams& io);
int runDemo(const Args& args, ToolStreams& io);
int runKey(const Args& args, ToolStreams& io);
int runDigest(const Args& args, ToolStreams& io);
int runEncode(const Args& args, ToolStreams& io);
int runDecode(const Args& args, ToolStreams& io);
int runZipList(const Args& args, ToolStreams& io);
int runUnzipList(const Args& args, ToolStreams& io);
int runAddSignatures(const Args& args, ToolStreams& io);
int runAddKnown(const Args& args, ToolStreams& io);
int runKeygen(const Args& args, ToolStreams& io);
int runSign(const Args& args, ToolStreams& io);
int runSignRelease(const Args& args, ToolStreams& io);

void printUsage(std::ostream& out);

// Runs a command that takes one folder and lays it out; prints the folder's full path.
int runFolderCommand(const Args& args, ToolStreams& io,
                     Result<void> (*layOut)(const std::filesystem::path&));

} // namespace veskar::tools
