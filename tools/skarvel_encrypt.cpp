// skarvel-encrypt FILE: writes the encrypted form of a plain file, as the game
// stores it, into the "aaa" folder beside the file (FILE's folder/aaa/NAME.aaa).
// It runs the game's own store code, so what it makes reads back in the game
// with the same key. Used for test fixtures and any file shipped encrypted.

#include "EncryptedFileManager.h"
#include "HostFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: skarvel-encrypt FILE\n"
                             "  writes FILE encrypted as aaa/NAME.aaa in FILE's folder\n");
        return argc == 2 ? 0 : 2;
    }
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(argv[1], error);
    if (!error && !std::filesystem::is_regular_file(file, error) && !error) {
        std::fprintf(stderr, "skarvel-encrypt: no such file %s\n", file.c_str());
        return 1;
    }
    if (error) {  // a link loop, a folder that cannot be searched ...
        std::fprintf(stderr, "skarvel-encrypt: cannot read %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    host::setDocumentsPath(file.parent_path().string());
    const std::string name = file.filename().string();
    if (!EncryptedFileManager::generateEncryptedFileForFileName(name)) return 1;
    std::printf("%s\n", (file.parent_path() / "aaa" / (name + ".aaa")).c_str());
    return 0;
}
