/*
 * Prints the data tool's command summary, which the commands show on the error stream when their
 * operands are wrong.
 */
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

void printUsage(std::ostream& out) {
    // This text is the only description of the argument forms, while each command checks its own
    // operands, so a change in a parser needs a matching change here. The zip-list options follow
    // parseZipArgs: without --password the password comes from product.ini of the --program-folder
    // folder, which defaults to the current folder.
    out << "usage: veskar-data COMMAND ...\n"
           "  init DIR                         lay out an empty program folder\n"
           "  demo DIR                         a program folder with demo signatures and a\n"
           "                                   demo drive C: in DIR/drive_c\n"
           "  key FILE...                      print each file's 12-character key\n"
           "  digest FILE...                   print each file's MD5 digest text\n"
           "  encode SEED | decode SEED        filter lines through the list cipher; SEED is\n"
           "                                   scanner-list, library, threat-name, quarantine,\n"
           "                                   console-list or snapshot\n"
           "  zip-list [OPT] IN OUT            write the lines of IN as a ZIP list\n"
           "  unzip-list [OPT] IN              print the lines of a ZIP list\n"
           "      OPT: --password PW | --program-folder DIR (its [signatures] zip_password);\n"
           "           without either, product.ini of the current folder, else the shipped one\n"
           "  add-signatures DIR KIND FILE...  add the files' keys to a list of DIR; KIND is\n"
           "                                   --name THREAT, --deep THREAT, --clean,\n"
           "                                   --suspicious, --deep-suspicious or\n"
           "                                   --suspicious-clean\n"
           "  add-known DIR (--digest | --path) FILE...\n"
           "                                   add the files to the console's known-file\n"
           "                                   lists of DIR, by digest or by path\n"
           "  keygen PRIVATE_FILE              a new update-signing key in PRIVATE_FILE;\n"
           "                                   prints the public key for [update] public_key\n"
           "  sign PRIVATE_FILE FILE...        write FILE.sig, the signature of each file\n"
           "  sign-release PRIVATE_FILE FOLDER sign a release laid out as on the update\n"
           "                                   server (ver/up.txt, data/*.7z,\n"
           "                                   upsoft/veskarsetup.exe): a statement of each\n"
           "                                   package's file, version and SHA-256, then the\n"
           "                                   manifest\n";
}

} // namespace veskar::tools
