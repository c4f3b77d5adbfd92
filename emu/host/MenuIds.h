// Command ids of the emulator's menu and accelerators.
#pragma once

namespace emu::host::cmd {
enum : int {
  Exit = 40001,
  ModelFirst = 40002,  // 40002-40007: models 0-5
  MemoryDump = 40009,
  Monitor = 40010,
  Pause = 40012,
  SyncSpeed = 40013,
  CartridgeLoad = 40014,
  CartridgeRemove = 40015,
  CasDirectLoad = 40016,
  BlackAndWhite = 40018,
  TapeAttach = 40019,
  TapeNew = 40020,
  CardRemoveFirst = 40021,  // 40021-40024
  TapeClose = 40025,
  DoubleScan = 40026,
  CasSaveMemory = 40027,
  TapeRewind = 40028,
  StatusBar = 40029,
  CardAttachFirst = 40030,  // 40030-40033
  FastBoot = 40038,
  SnapshotLoad = 40039,
  SnapshotSave = 40040,
  Reset = 40041,
  GifCapture = 40042,
  GifCaptureAs = 40043,
  AviCapture = 40044,
  SoundFirst = 40045,  // 40045-40050
  ColdReset = 40056,
  About = 40057,
  RunInBackground = 40058,
  Zoom1 = 40060,
  Zoom2 = 40061,
  Zoom3 = 40062,
  Zoom23 = 40063,
  Autostart = 40064,
  TtpAutomount = 40069,
  TapePlay = 40074,
  VideoSettings = 40078,
  DiskEjectFirst = 40080,  // 40080-40083
  DiskEjectAll = 40084,
  DiskInsertFirst = 40085,  // 40085-40088
  AudioRecord = 40099,
  TapeSound = 40102,
  DriverFirst = 40103,  // 40103 + driver number
  FullScreen = 40107,
  CrtEmulation = 40109,
  KeepAspectRatio = 40111,
  Paste = 40112,
  PngCapture = 40115,
  BmpCapture = 40121,
  VBlankSync = 40124,
  Configuration = 40144,
  Disassembly = 40157,
  KeyMappingFirst = 40153,  // 40153 + mode
  Copy = 40141,
  TapeSettings = 40055,
  CardRemoveAll = 40168,
};
}  // namespace emu::host::cmd
