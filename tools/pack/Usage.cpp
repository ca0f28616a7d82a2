/*
 * Keeps each command's help as one constant string, picks it by the command's name, and prints the
 * lines with which a command ends or warns. The error and help printers return an exit code, so a
 * command can finish with a single return statement; a warning returns nothing and the work goes
 * on. Help goes to stdout and errors and warnings to stderr, so redirected output stays free of
 * messages. The texts repeat limits, defaults and file names that other code decides, so a change
 * there has to be repeated here by hand.
 */
#include "tools/pack/Usage.h"

#include <cstdio>

#include "tools/pack/ChunkPipeline.h"
#include "tools/pack/ExitCode.h"

namespace pack {
namespace {

// The build help holds the default level as plain characters, which cannot follow the constant.
// Changing kDefaultLevel to 9, say, stops compilation here until the "(default 7)" in the text and
// the number in this check are changed too.
static_assert(CChunkPipeline::kDefaultLevel == 7, "the build help names the default level");

// A macro, because adjacent string literals are joined at compile time and a const char* could not
// be placed between them. Since '%' itself is escaped, decoding is unambiguous: the byte 0xB0
// becomes "%B0", while the three characters "%B0" in a file become "%25B0". Decoding has to be a
// single pass, or that second text would turn into the byte.
#define ORVIX_PACK_JSON_ESCAPE                                                         \
    "Strings in the JSON output are the file's bytes. A byte that is not part of a\n"  \
    "well-formed UTF-8 sequence, and every '%' byte, is written as '%' and two\n"      \
    "uppercase hexadecimal digits (the byte 0xB0 reads \"%B0\", '%' reads \"%25\");\n" \
    "every other byte is kept. To get the bytes back, decode the JSON string and\n"    \
    "replace each \"%XX\" by the byte 0xXX.\n"

// Shown when no command is named. A new command needs an entry here, a help text of its own and a
// branch in HelpText, and nothing in this file ties the three together. The exit codes are written
// as digits, so they have to agree with the constants in ExitCode.h that the functions below
// return.
constexpr const char* kToolHelp =
    "Usage: orvix-pack COMMAND [ARGUMENTS]\n"
    "\n"
    "Builds the releases that Skyvault's patch servers publish, and looks inside them.\n"
    "\n"
    "Commands:\n"
    "  build GAME_DIR OUT_DIR [--package-size BYTES] [--package-folder NAME]\n"
    "        [--time UNIX_SECONDS] [--level N]\n"
    "                    make a release: catalogue, digest list and package files\n"
    "  launcher-list FILE... --out FILE\n"
    "                    write the launcher file list for the given files\n"
    "  inspect FILE      print a catalogue or a text table as JSON\n"
    "  compare GAME_DIR COMPRESS_FIX VERSIONCHECK_VCK\n"
    "                    print what an update of GAME_DIR would unpack and fetch\n"
    "  unpack COMPRESS_FIX PACKAGE_DIR GAME_DIR\n"
    "                    unpack every entry of a release into GAME_DIR\n"
    "  digest FILE...    print MD5 digests in md5sum's format\n"
    "  keygen --out KEYFILE\n"
    "                    make a new signing key; prints its public key\n"
    "  sign RELEASE_DIR --key KEYFILE --number N [--expires DAYS] [--ver VER]\n"
    "        [--launcher-dir DIR] [--server-list FILE]...\n"
    "                    sign a release: its manifest, the manifest's signature and\n"
    "                    the signatures of the server lists\n"
    "  verify RELEASE_DIR --public-key KEY [--launcher-dir DIR] [--server-list FILE]...\n"
    "                    check a signed release as a launcher does\n"
    "\n"
    "'orvix-pack COMMAND --help' describes a command. Long work shows a progress bar\n"
    "on stderr when stderr is a terminal.\n"
    "Exit codes: 0 success, 1 failure, 2 bad usage.\n";

// By the chunk rule, a file of 250000 bytes is cut into 102400, 102400 and 45200 bytes. The sizes
// and ranges are plain text and, unlike the default level, are not compared with any constant
// here. The promise of equal bytes needs --time: without it the current time is used, so two
// builds of one tree at different moments differ.
constexpr const char* kBuildHelp =
    "Usage: orvix-pack build GAME_DIR OUT_DIR [OPTIONS]\n"
    "\n"
    "Turns the game folder GAME_DIR into a release in OUT_DIR:\n"
    "  OUT_DIR/Compress.fix       the file catalogue (full form, version 2.0)\n"
    "  OUT_DIR/VersionCheck.vck   the digest list: for every file a line \"\\\" + its\n"
    "                             path, then a line with its MD5 digest\n"
    "  OUT_DIR/NAME/              the package files (NAME: --package-folder), each\n"
    "                             named after its number and the CRC-32 of its bytes\n"
    "\n"
    "Files are cut into chunks of at most 102400 bytes (fewer when --package-size is\n"
    "too small for such a chunk) and compressed with libdeflate on every core, each\n"
    "chunk a zlib stream that any zlib decoder reads. A package holds at most\n"
    "--package-size bytes; a file that does not fit is continued as further parts in\n"
    "the next package. Every folder gets an entry before its contents; names are\n"
    "sorted bytewise, so the same tree, --time and --level give the same bytes on any\n"
    "machine, whatever its number of cores. Modification times and attributes come\n"
    "from the files (the catalogue's creation and access times repeat the\n"
    "modification time). The package folder must be empty or missing; OUT_DIR must\n"
    "not lie inside GAME_DIR. Names that a launcher cannot take (a backslash, a line\n"
    "break, names of one folder that differ only in letter case) fail the build. A\n"
    "failed or interrupted build removes the packages it wrote; the catalogue is\n"
    "written last.\n"
    "\n"
    "Options:\n"
    "  --package-size BYTES    most bytes in one package, from 1024 to 2147483647\n"
    "                          (default 67108864, 64 MiB)\n"
    "  --package-folder NAME   the package folder, in OUT_DIR and below the patch\n"
    "                          server's root (default \"pack\")\n"
    "  --time UNIX_SECONDS     time of the catalogue and the packages (default: now)\n"
    "  --level N               compression level, from 0 (stored, fastest) to 12\n"
    "                          (smallest, slowest) (default 7)\n"
    "  -h, --help              show this help\n";

// Only the base name reaches the list: bin/Launcher.exe gives the line "\Launcher.exe". That is
// why a/x.dll and b/X.DLL cannot both be listed: on a file system that ignores letter case they
// would be the same file.
constexpr const char* kLauncherListHelp =
    "Usage: orvix-pack launcher-list FILE... --out FILE\n"
    "\n"
    "Writes the launcher file list (published as OrvexVersionCheck.vck): for every\n"
    "FILE a line \"\\\" + its base name, then a line with its MD5 digest, in the order\n"
    "given. Launchers fetch each listed file from their FTP folder when its digest\n"
    "differs. Two files with the same base name (letter case ignored) are refused.\n"
    "\n"
    "Options:\n"
    "  --out FILE    the list to write (replaced atomically)\n"
    "  -h, --help    show this help\n";

// The key names are an interface for scripts that read the JSON, so this list has to change
// together with the output. The compare help refers to it instead of repeating the keys.
constexpr const char* kInspectHelp =
    "Usage: orvix-pack inspect FILE\n"
    "\n"
    "Prints a catalogue (Compress.fix) or a text table (textlist.mst) as JSON on\n"
    "stdout; the kind is recognised by the file's header.\n"
    "\n"
    "Catalogue: header, version, reserved, time, packages (folder, name, size,\n"
    "attribute, ctime, mtime, atime) and entries (directory, folder, name, package,\n"
    "partIndex, moreParts, fileSize, storedSize, partLength, partOffset, serverFolder,\n"
    "size, attribute, ctime, mtime, atime). Times are seconds since 1970 (UTC).\n"
    "Text table: header and texts sorted by key (key, class, category, number, index,\n"
    "text; dialog items also year, month, day, title, major, minor).\n"
    "\n" ORVIX_PACK_JSON_ESCAPE
    "\n"
    "A file that cannot be read or decoded gives an error on stderr and exit code 1.\n";

// The two lists can differ in what they cover: when a package is already complete in _Temp, its
// entries still appear under "entries" but the package is absent from "packages". The escape text
// comes last and brings its own final line break, so no literal follows it.
constexpr const char* kCompareHelp =
    "Usage: orvix-pack compare GAME_DIR COMPRESS_FIX VERSIONCHECK_VCK\n"
    "\n"
    "Prints as JSON what an update of the installation in GAME_DIR would do, decided\n"
    "exactly as the launcher decides it: \"entries\", the catalogue entries it would\n"
    "unpack, and \"packages\", the package files it would fetch (a package already\n"
    "complete in GAME_DIR/_Temp/ is not fetched again). Entries and packages have the\n"
    "keys of 'orvix-pack inspect'. Nothing in GAME_DIR is changed. The files are\n"
    "hashed on up to 8 threads, one per processor.\n"
    "\n" ORVIX_PACK_JSON_ESCAPE;

// The promise that PACKAGE_DIR is only read rests on RunUnpack, which hands the extraction a
// temporary folder of symbolic links: deleting a damaged package there removes the link and not
// the package. The three arguments are positional and all required, and there is no option besides
// help.
constexpr const char* kUnpackHelp =
    "Usage: orvix-pack unpack COMPRESS_FIX PACKAGE_DIR GAME_DIR\n"
    "\n"
    "Unpacks every entry of the catalogue from the package files in PACKAGE_DIR into\n"
    "GAME_DIR (created when missing), as the launcher's extraction does: folders are\n"
    "created, files rebuilt from their parts, sizes checked, times and attributes\n"
    "applied. Each file is replaced only once it is complete. The launcher's messages\n"
    "go to stderr. PACKAGE_DIR is only read: a damaged package is reported, never\n"
    "deleted. The exit code is 0 only when every entry was unpacked.\n";

// A file named a\b is printed with the name a\\b on a line that starts with a backslash, which
// md5sum understands when it checks the list. The order given is kept although the threads may
// finish in another one.
constexpr const char* kDigestHelp =
    "Usage: orvix-pack digest FILE...\n"
    "\n"
    "Prints the MD5 digest of each FILE as the launcher computes it, in md5sum's\n"
    "format (digest, two spaces, name; a name with a backslash or a line break is\n"
    "escaped and its line starts with a backslash). A file that cannot be read is\n"
    "reported on stderr, the others are still printed, and the exit code is 1.\n"
    "The files are hashed on up to 8 threads; lines come out in the order given.\n";

// The guarantees about KEYFILE are those of CSigningKey::WriteNewFile and have to change with it.
// The printed line is what verify takes as --public-key; 32 bytes make 44 base64 characters, the
// last one being padding.
constexpr const char* kKeygenHelp =
    "Usage: orvix-pack keygen --out KEYFILE\n"
    "\n"
    "Makes a new Ed25519 signing key. The private key is written to KEYFILE (PEM,\n"
    "PKCS#8, unencrypted), a new file with mode 0600 from its creation on; an existing\n"
    "file is never replaced. The public key, the base64 text of its 32 bytes, is\n"
    "printed on stdout as one line: launchers are built with it and trust only what\n"
    "this key signs. Keep KEYFILE away from the release folders and the servers.\n"
    "\n"
    "Options:\n"
    "  --out KEYFILE   the private key file to make\n"
    "  -h, --help      show this help\n";

// The release number may repeat but not fall: a launcher that installed number 7 takes 7 or 8 and
// refuses 6. A signature covers the exact bytes of its file, so any later edit of the manifest or
// of a server list, even of one line break, needs a new signature. The rule for KEYFILE is the one
// in CSigningKey::Load, which refuses a file of mode 0640, for example, because its group may read
// it.
constexpr const char* kSignHelp =
    "Usage: orvix-pack sign RELEASE_DIR --key KEYFILE --number N [OPTIONS]\n"
    "\n"
    "Signs the release that 'orvix-pack build' wrote to RELEASE_DIR. Writes\n"
    "  RELEASE_DIR/Release.manifest      the release's number, its version, its expiry\n"
    "                                    time and every file of the release, each by\n"
    "                                    kind, size and SHA-256: control (Compress.fix,\n"
    "                                    VersionCheck.vck and, when present,\n"
    "                                    OrvexVersionCheck.vck), package (every package\n"
    "                                    of the catalogue) and launcher (every file of\n"
    "                                    the launcher list)\n"
    "  RELEASE_DIR/Release.manifest.sig  the manifest's signature, base64, one line\n"
    "  FILE.sig                          for every --server-list FILE, its signature\n"
    "Each file is replaced atomically. A file that the release names but that is\n"
    "missing or unreadable fails the command, naming it. KEYFILE must be readable by\n"
    "its owner alone: a key file that group or others may read or write is refused.\n"
    "Launchers take a release only while it has not expired and when its number is\n"
    "not below the one they installed last: give every release a higher number.\n"
    "\n"
    "Options:\n"
    "  --key KEYFILE         the private key ('orvix-pack keygen')\n"
    "  --number N            the release's number, from 1\n"
    "  --expires DAYS        days until the release expires, from 1 to 36500\n"
    "                        (default 30)\n"
    "  --ver VER             the server list version the release is for (at most 31\n"
    "                        bytes); default: Ver in section [common] of the first\n"
    "                        --server-list\n"
    "  --launcher-dir DIR    where the files of the launcher list are (default\n"
    "                        RELEASE_DIR); a listed name's backslashes are read as \"/\"\n"
    "  --server-list FILE    a server list (Config.ini) to sign; may be repeated\n"
    "  -h, --help            show this help\n";

// The order described is the order in RunVerify. The files are compared only after the manifest
// has passed, so an expired release gives a line for the manifest and none for its files, while
// the server lists are checked in either case. Problems are the command's result and therefore go
// to stdout; a wrong call is still reported on stderr with the usage code.
constexpr const char* kVerifyHelp =
    "Usage: orvix-pack verify RELEASE_DIR --public-key KEY [OPTIONS]\n"
    "\n"
    "Checks a signed release as a launcher built with the public key KEY (base64)\n"
    "will: the manifest's signature, its expiry time against the clock and its\n"
    "version against the first server list's Ver (any version without one); then\n"
    "every file the manifest describes, by size and SHA-256, and that it describes\n"
    "every package of the catalogue and every file of the launcher list; then the\n"
    "signature of each server list. Prints one line per problem on stdout, naming\n"
    "the file. Exit code 0 when all is well, 1 when a problem was found.\n"
    "\n"
    "Options:\n"
    "  --public-key KEY      the publisher's public key, as 'orvix-pack keygen' printed\n"
    "  --launcher-dir DIR    where the files of the launcher list are (default\n"
    "                        RELEASE_DIR)\n"
    "  --server-list FILE    a server list whose FILE.sig is checked; may be repeated\n"
    "  -h, --help            show this help\n";

}  // namespace

// Names are compared exactly, so "Build" is unknown and gives null, which a caller has to test for
// before printing. The pointers lead to string literals: they stay valid for the whole run and
// must not be freed.
const char* HelpText(const std::string& command) {
    if (command.empty()) return kToolHelp;
    if (command == "build") return kBuildHelp;
    if (command == "launcher-list") return kLauncherListHelp;
    if (command == "inspect") return kInspectHelp;
    if (command == "compare") return kCompareHelp;
    if (command == "unpack") return kUnpackHelp;
    if (command == "digest") return kDigestHelp;
    if (command == "keygen") return kKeygenHelp;
    if (command == "sign") return kSignHelp;
    if (command == "verify") return kVerifyHelp;
    return nullptr;
}

int UsageError(const std::string& command, const std::string& message) {
    // The same prefix starts the message and names the help to try: for "build" the lines begin
    // "orvix-pack build: " and "Try 'orvix-pack build --help'", and for an empty command both name
    // the tool alone.
    std::string where = command.empty() ? "orvix-pack" : "orvix-pack " + command;
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", where.c_str(), message.c_str(),
                 where.c_str());
    // A code different from Failure's lets a script tell a wrong call from work that failed.
    return kExitUsage;
}

int Failure(const std::string& message) {
    // The message is an argument and never the format, so a '%' in a file name is printed as it
    // stands. The line break is added here, so messages come without one.
    std::fprintf(stderr, "orvix-pack: %s\n", message.c_str());
    return kExitFailure;
}

// Has no exit code to return, because a warning must not change how the command ends.
void Warning(const std::string& message) {
    std::fprintf(stderr, "orvix-pack: warning: %s\n", message.c_str());
}

int PrintHelp(const std::string& command) {
    // The command has to be one that HelpText knows, since fputs cannot take null. fputs prints
    // the '%' characters of the escape text unchanged, where printf would read them as
    // conversions. It adds no line break, so every help text ends with its own.
    std::fputs(HelpText(command), stdout);
    return kExitSuccess;
}

}  // namespace pack
