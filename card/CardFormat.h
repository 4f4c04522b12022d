#pragma once

// The card's own format: the names of the files the recorder writes, the
// file type and creator they all carry, and the signature that marks a
// card. Where each file lies is said in card/SongFiles.h.

#include "platform/filemanager/FileManagerTypes.h"

namespace QVLib::QV {

// File type and creator of every card file.
inline constexpr FM::FourCC kCardFileType = FM::FourCharCode("BINA");
inline constexpr FM::FourCC kCardCreator = FM::FourCharCode("QVWC");

// The data folder's disk-information file (the second name is tried only
// when the first cannot be opened) and the signature its first bytes hold.
inline constexpr char kDiskInfo2FileName[] = "DISKINF2.QV0";
inline constexpr char kDiskInfoFileName[] = "DISKINFO.QV0";
inline constexpr char kCardSignature[8] = {'G', 'L', 'Y', 'M', ' ', 'Q', 'V', '0'};  // no terminator

// A song folder's name: the four characters after "SONG" become the number.
inline constexpr char kSongFolderPattern[] = "SONGXXXX.QV0";

// The files of a song folder.
inline constexpr char kSongInfoFileName[] = "SONGINFO.QV0";   // model index 0
inline constexpr char kSongInfo2FileName[] = "SONGINF2.QV0";  // model indices 1 to 6
inline constexpr char kSongParamFileName[] = "SONGPRM.QV1";   // only its presence counts
inline constexpr char kTakeEventFileName[] = "TAKE_EVT.QV0";
inline constexpr char kTakeDataFileName[] = "TAKE_DAT.QV0";  // the audio of all the song's takes

}  // namespace QVLib::QV
