#pragma once
// What a connection test found out about the folder the uploads go to.
namespace qtxfs {

enum class RemoteFolderState {
    NotChecked,   // the connection or the login failed, or the check itself broke off
    Writable,     // entered, and a probe file was stored there
    Missing,      // the folder could not be entered: it does not exist (or is not a folder)
    NotWritable,  // entered, but the server refused to store a file there
};

}  // namespace qtxfs
