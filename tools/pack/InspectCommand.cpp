/*
 * Prints a catalogue or a text table as JSON on stdout. RunInspect checks the command line, reads
 * the one named file whole and hands its bytes to InspectBytes, which picks the parser by the
 * file's header. DumpJson then turns the result into text.
 */
#include <cstdio>

#include "formats/FileManager.h"
#include "formats/TextListManager.h"
#include "tools/pack/CatalogueJson.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/Inspect.h"
#include "tools/pack/ReleaseFiles.h"
#include "tools/pack/TextTableJson.h"
#include "tools/pack/Usage.h"

namespace pack {

bool InspectBytes(std::string_view bytes, nlohmann::ordered_json& out, std::string& error) {
    std::string header;
    switch (RecognizeFile(bytes, header)) {
        case EFileKind::Catalogue: {
            CFileManager catalogue;
            if (!ParseCatalogue(bytes, catalogue, error)) return false;
            out = CatalogueToJson(catalogue);
            return true;
        }
        case EFileKind::TextTable: {
            CTextListManager table;
            if (!ParseTextTable(bytes, table, error)) return false;
            out = TextTableToJson(header, table);
            return true;
        }
        // Unrecognised bytes leave the switch for the general message below, while damaged data
        // has already returned with the parser's own error. In both cases out is untouched, since
        // it is assigned only after a full parse.
        case EFileKind::Unknown:
            break;
    }
    error = "neither a catalogue nor a text table";
    return false;
}

std::string DumpJson(const nlohmann::ordered_json& json) {
    // The strings are valid UTF-8 already; replacing is only a guard.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int RunInspect(const Args& args) {
    const std::string command = "inspect";
    CCommandLine line;
    if (!line.Parse(args, {})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 1) return UsageError(command, "needs one FILE");

    const std::string& path = line.Positionals()[0];
    std::string bytes, error;
    if (!ReadLocalFile(path, bytes, error)) return Failure(error);
    nlohmann::ordered_json json;
    // InspectBytes sees bytes and no name, so the path is put in front of its message here.
    if (!InspectBytes(bytes, json, error)) return Failure(path + ": " + error);
    std::string text = DumpJson(json);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitSuccess;
}

}  // namespace pack
