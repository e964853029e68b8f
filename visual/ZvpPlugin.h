/* ZvpPlugin.h: the binary interface between the visual handler and visual plug-ins (libraries
 * "vis/<name>.zvp" beside the program and in the user's data folder). A plain C header, so a plug-in may
 * be written in C or C++; every record below is laid out by the C compiler with natural alignment on
 * a 64-bit target, every operation is a plain function pointer that takes its object first.
 *
 * Two kinds of plug-in:
 *
 * - First-version modules. The library exports `QueryModule` (VisQueryModuleProc), which answers a
 *   VisModuleRecord that the plug-in owns and keeps valid until its library is freed. Per renderer
 *   (one per player a module shows) the host calls, on the thread that attaches a window to a player:
 *   Initialize(), OpenSettings(iniPath), and when the record's version is 1 or more
 *   SetHostQuery(query); then Render(...) per frame with new audio, on the rendering thread, with
 *   the host's work surface locked; and when the renderer goes (its module is unloaded, the program
 *   ends): SaveSettings(iniPath) and, for version 1 or more, Deinitialize(). Two renderers of one
 *   module (two players) may call Render of the same record from two threads at once.
 *
 * - Component visuals. The library registers each visual class in the category
 *   ZVP_CATID_VISUAL_PLUGINS through its RegisterQOR and exports QOFactory (and may export
 *   DLLAttach, which the host calls with 1 after loading the library and with -1 before freeing it),
 *   as every component library of the system does. The host asks the class object for
 *   ZVP_IID_VISUAL_PLUGIN and drives the IVisualPlugin below; the plug-in draws through the
 *   drawing surface it is handed (ISurface, surface/ISurface.h) and reads the audio through the
 *   VisualHost it is given.
 *
 * Every call into a plug-in that draws, and the first-version calls above, run inside the host's
 * crash guard: a plug-in that faults is reported once and never called again.
 *
 * Paths handed to plug-ins are absolute; the host never changes the current directory for them.
 * Text is UTF-8 (8-bit) or UTF-16 (16-bit, uint16_t units), zero-terminated.
 *
 * Positions are byte counts of the stream as the player reports them ("heardbytes"): 64-bit, so
 * they never wrap. The sample of a frame at byte position p is the frame p / frame size.
 */
#ifndef ZIMBREL2_ZVP_PLUGIN_H
#define ZIMBREL2_ZVP_PLUGIN_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
class ISurface;
extern "C" {
#else
typedef struct ISurface ISurface;
#endif

/* The version of this interface. A plug-in stores it in the records it fills
 * (VisModuleRecord.abiVersion); the host refuses a record of another version and stores it in the
 * records it hands out (VisualHost.abiVersion). */
#define ZVP_ABI_VERSION 1u

/* A 16-byte identifier in the system's layout. */
typedef struct ZvpGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} ZvpGuid;

/* {4ACE0C15-B3D8-4506-987F-D4A6C6227B77} the category of component visuals */
#define ZVP_CATID_VISUAL_PLUGINS                                                   \
  {                                                                                \
    0x4ACE0C15, 0xB3D8, 0x4506, { 0x98, 0x7F, 0xD4, 0xA6, 0xC6, 0x22, 0x7B, 0x77 } \
  }
/* {FA630AE7-B6C4-438D-A061-96781B9C2D10} the interface a component visual's class object makes */
#define ZVP_IID_VISUAL_PLUGIN                                                      \
  {                                                                                \
    0xFA630AE7, 0xB6C4, 0x438D, { 0xA0, 0x61, 0x96, 0x78, 0x1B, 0x9C, 0x2D, 0x10 } \
  }

/* ---- First-version modules ---------------------------------------------------------------- */

/* The audio block of one frame, filled by the host: 1540 bytes. */
#define VIS_BLOCK_FRAMES 512
#define VIS_SPECTRUM_BINS 256
typedef struct VisData {
  /* The time of the block's first sample in milliseconds of the stream. */
  uint32_t time;
  /* The 512 sample frames that end at the position being heard, oldest first, as signed 8-bit
   * samples; channel 2 of a mono stream is a copy of channel 1. */
  int8_t waveform[2][VIS_BLOCK_FRAMES];
  /* The magnitudes of the waveforms' spectra (bin k is k x sample rate / 512 Hz), lowest frequency
   * first, 0 to 255 (louder bins are held at 255). Filled only when the record's flags hold
   * VIS_FLAG_SPECTRUM, otherwise zero. */
  uint8_t spectrum[2][VIS_SPECTRUM_BINS];
} VisData;

/* VisModuleRecord.flags */
#define VIS_FLAG_SPECTRUM 2u     /* the host fills VisData.spectrum */
#define VIS_FLAG_POST_EFFECTS 4u /* the host's post effects run over the picture after Render */

typedef struct IVisHostQuery IVisHostQuery;

typedef struct VisModuleRecord {
  /* 0 for the first layout; 1 or more: the host calls Deinitialize and SetHostQuery. */
  uint32_t version;
  /* The visual's display name (UTF-8). */
  const char* name;
  uint32_t flags; /* VIS_FLAG_... */
  void (*Initialize)(void);
  /* Draws one frame: pixels is the top-left pixel of the host's work surface (32-bit words, bytes
   * blue, green, red, alpha), width and height its size, pitch the signed distance between rows in
   * pixels. The surface keeps its content between frames. data is the frame's audio block; all zero
   * when the host must draw without new audio (the surface was just made). */
  void (*Render)(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, VisData* data);
  /* The settings file (absolute path, UTF-8) a plug-in keeps its settings in: its own section of an
   * INI-style file the host does not read. A plug-in writes it to a temporary name and renames it. */
  void (*SaveSettings)(const char* iniPath);
  void (*OpenSettings)(const char* iniPath);
  void (*Deinitialize)(void);                /* only for version 1 or more */
  void* reserved;                            /* not used by the host */
  void (*SetHostQuery)(IVisHostQuery* host); /* only for version 1 or more */
  uint32_t abiVersion;                       /* ZVP_ABI_VERSION */
} VisModuleRecord;

/* The export "QueryModule". */
typedef const VisModuleRecord* (*VisQueryModuleProc)(void);

/* What the host answers about the player being shown. The face lives as long as the renderer it
 * was handed with (until Deinitialize); any thread may call it. */
typedef struct IVisHostQueryOps {
  /* Names compared without regard to case: "currentsonglength" (the length) and
   * "currentsongposition" (the position heard) in whole milliseconds; false for any other name,
   * when the player cannot say, or when no player is shown. */
  bool (*GetInt)(IVisHostQuery* self, const char* name, int32_t* out);
  /* A new UTF-8 text, freed with FreeString, or null: "currentskinname" ("unknown"),
   * "currentsongfilename" (the URL), "currentsongtitle", "currentsongauthor",
   * "currentsongdisplaystring"; any other name GetInt knows, as decimal text. */
  char* (*GetString)(IVisHostQuery* self, const char* name);
  void (*FreeString)(IVisHostQuery* self, char* text);
} IVisHostQueryOps;

struct IVisHostQuery {
  const IVisHostQueryOps* ops;
};

/* ---- Component visuals -------------------------------------------------------------------- */

typedef struct VisAudioData VisAudioData;
typedef struct VisualHost VisualHost;

/* GetSamples' answers. */
#define VIS_SAMPLES_OK 0
#define VIS_SAMPLES_NO_ENTRY (-2)    /* nothing of the playing stream is stored */
#define VIS_SAMPLES_NO_BUFFER (-3)   /* buffer is null */
#define VIS_SAMPLES_BAD_CHANNEL (-4) /* channel is not one of the stream's (0 first) */
#define VIS_SAMPLES_NOT_STORED (-5)  /* the position is before what is kept (about a second) */
#define VIS_SAMPLES_ENDED (-6)       /* the stored audio ended before count samples */

/* VisAudioData.GetPlayState states */
#define VIS_STATE_STOPPED 0
#define VIS_STATE_PAUSED 1
#define VIS_STATE_PLAYING 16

/* The audio of the player being shown, as it is heard. Every read addresses the stream the player
 * decodes now (its "instanceid"). Any thread may call it; the text operations copy at most
 * capacity - 1 units and a terminating zero, and answer false when the player cannot say. */
typedef struct VisAudioDataOps {
  bool (*GetFormat)(VisAudioData* self, int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample);
  /* state VIS_STATE_...; the position heard and the first and last stored positions (0 while
   * stopped). */
  bool (*GetPlayState)(VisAudioData* self, int32_t* state, int64_t* heardBytes, int64_t* firstByte, int64_t* lastByte);
  int64_t (*GetHeardBytes)(VisAudioData* self);
  /* count samples of one channel (0 first) as signed 8-bit values, from the frame at bytePosition
   * on; VIS_SAMPLES_... */
  int32_t (*GetSamples)(VisAudioData* self, uint64_t bytePosition, uint32_t channel, uint32_t count, int8_t* buffer);
  int32_t (*Reserved4)(VisAudioData* self);
  int32_t (*Reserved5)(VisAudioData* self);
  int32_t (*Reserved6)(VisAudioData* self);
  int32_t (*Reserved7)(VisAudioData* self);
  bool (*GetTotalTime)(VisAudioData* self, double* seconds);
  bool (*GetStreamTime)(VisAudioData* self, double* seconds);
  bool (*GetUrl)(VisAudioData* self, uint16_t* buffer, int32_t capacity);
  bool (*GetTitle)(VisAudioData* self, uint16_t* buffer, int32_t capacity);
  bool (*GetAuthor)(VisAudioData* self, uint16_t* buffer, int32_t capacity);
} VisAudioDataOps;

struct VisAudioData {
  const VisAudioDataOps* ops;
};

typedef struct VisualHostOps {
  /* Sets the visual's display name, by which windows and scripts choose it. */
  void (*SetModuleName)(VisualHost* self, const uint16_t* name);
  /* Copies the display name (at most capacity - 1 units and a zero); answers its length. */
  int32_t (*GetModuleName)(VisualHost* self, uint16_t* buffer, int32_t capacity);
  /* The player's interface of that identifier, counted for the caller, or null. */
  void* (*QueryPlayer)(VisualHost* self, const ZvpGuid* iid);
} VisualHostOps;

/* The host object a component visual gets with SetHost: one per renderer and player, valid until
 * Stop, or until the plug-in is released. */
struct VisualHost {
  const VisualHostOps* ops;
  void* reserved[4];   /* null */
  VisAudioData* audio; /* the audio of the player */
  IVisHostQuery query; /* the host queries of first-version modules */
  void* player;        /* the player (IPlayer, core/player/IPlayer.h), not counted for the plug-in */
  void* module;        /* the host's own; opaque */
  uint32_t abiVersion; /* ZVP_ABI_VERSION */
};

/* What a component visual states about its output; the host checks and keeps the values. */
typedef struct VisOutputSettings VisOutputSettings;
typedef struct VisOutputSettingsOps {
  bool (*SetBitsPerPixel)(VisOutputSettings* self, int32_t bits); /* 8 or 32 */
  bool (*SetChoice1)(VisOutputSettings* self, int32_t value);     /* 1 or 2 */
  bool (*SetChoice2)(VisOutputSettings* self, int32_t value);     /* 1 or 2 */
  /* Both 0 or more, or both -1 (the initial values); anything else keeps the old size. */
  bool (*SetSize)(VisOutputSettings* self, int32_t width, int32_t height);
  bool (*SetSizeAgain)(VisOutputSettings* self, int32_t width, int32_t height); /* as SetSize */
  bool (*SetUserValue)(VisOutputSettings* self, int32_t value);                 /* any value */
} VisOutputSettingsOps;
struct VisOutputSettings {
  const VisOutputSettingsOps* ops;
};

/* The object that draws: the host calls Draw once per frame with its work surface, whose clip is
 * the whole surface, origin (0, 0), with no clip regions. */
typedef struct VisRenderer VisRenderer;
typedef struct VisRendererOps {
  void (*Draw)(VisRenderer* self, ISurface* surface);
} VisRendererOps;
struct VisRenderer {
  const VisRendererOps* ops;
};

/* A component visual, as its class object makes it for ZVP_IID_VISUAL_PLUGIN. The first three
 * operations are the system's counted-object slots (framework/IQorObject.h); the host holds one
 * reference and releases it when it unloads the visual. */
typedef struct IVisualPlugin IVisualPlugin;
typedef struct IVisualPluginOps {
  int32_t (*QueryInterface)(IVisualPlugin* self, const ZvpGuid* iid, void** out, bool addRef, void* after);
  int32_t (*AddRef)(IVisualPlugin* self);
  int32_t (*Release)(IVisualPlugin* self);
  void (*SetHost)(IVisualPlugin* self, VisualHost* host);
  void* reserved4;
  /* Mode 1: the visual draws into the host's work surface. */
  bool (*AcceptsMode)(IVisualPlugin* self, int32_t mode);
  /* The host passes kind 1; the renderer belongs to the plug-in, valid until Stop. */
  VisRenderer* (*CreateRenderer)(IVisualPlugin* self, int32_t kind, VisOutputSettings* settings);
  void* reserved7;
  void* reserved8;
  void* reserved9;
  void (*Start)(IVisualPlugin* self);
  bool (*NeedsRender)(IVisualPlugin* self);
  void (*Stop)(IVisualPlugin* self);
} IVisualPluginOps;
struct IVisualPlugin {
  const IVisualPluginOps* ops;
};

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZIMBREL2_ZVP_PLUGIN_H */
