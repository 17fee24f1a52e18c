#pragma once
// The per-user data folder and the files written into it.
#include <filesystem>
#include <string>

#include "result.h"

namespace qm {

inline constexpr const char* kAppIdentifier = "com.quillmoor.client";

// $APPDATA/com.quillmoor.client, else $XDG_DATA_HOME/..., else $HOME/.local/share/...,
// else ./com.quillmoor.client. Evaluated anew on every call.
std::filesystem::path client_data_dir();

// "{system message} (os error {code})".
std::string os_error_text(int code);

// Creates the folder and its parents; the folder itself, new or not, is made 0700 (the
// parents keep theirs).
Status create_private_dir(const std::filesystem::path& dir);

// Writes the whole file through a temporary file in the same folder and a rename, so an
// interrupted write never leaves a half-written file; the file is the user's alone (0600).
// The temporary file is locked while it is written, so a sweep can tell it from one
// left behind by a killed process.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files of write_file_atomically in dir that no writer holds any
// more (left by a process killed mid-save). Never fails.
void remove_stale_temp_files(const std::filesystem::path& dir);

// Reads a whole file; the OS error text on failure.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace qm
