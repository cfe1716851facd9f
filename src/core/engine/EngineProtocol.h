#pragma once

// The line protocol between the controller and sonavel-engine: one JSON object per line. The messages and
// their JSON are EngineMessages.h's.
//
//   engine, on start:  {"engine":"sonavel-engine","protocol":1}
//   request:           {"id":7,"op":"measure","pathBase64":"<the path's bytes, base64>"}
//                      optional "dualMono":true: a mono file is measured as heard on two speakers
//   progress:          {"id":7,"progress":{"read":96000,"total":480000}}      total -1 when unknown
//   result:            {"id":7,"result":{"integrated":-23.0,"truePeak":-3.1,"loudnessRange":4.2,
//                       "relativeThreshold":-33.0,"momentaryMax":-18.2,"shortTermMax":-20.1,
//                       "sampleRate":48000,"channels":2,"frames":480000,
//                       "blockHistogramBase64":"<GatedBlockHistogram::toBytes(), base64>",
//                       "curveBase64":"<LoudnessCurve::toBytes(), base64>"}}
//   failure:           {"id":7,"error":{"kind":"openFailed","message":"No such file or directory"}}
//   render:            {"id":8,"op":"render","sourceBase64":"…","outputBase64":"…","renderSpec":{"container":"wav",
//                       "bitDepth":24,"sampleRate":48000,"gainDB":-3.0,"copyCover":true,
//                       "limiterCeilingDBTP":-1.0,"limiterAllowanceDB":6.0},                 (limiter: optional)
//                       "verify":{"plannedLUFS":-14.0,"plannedLimiterReductionDB":2.0,"ceilingDBTP":-1.0,
//                       "dualMono":false}}                                                   (verify: optional)
//                      container wav, aiff, caf, flac, mp3, m4a, opus or mka; bitDepth -1 keeps the source's;
//                      sampleRate 0 keeps the source's, and a rate the codec cannot take becomes one it can.
//                      Progress lines as above count source frames read, then with "pass":"verification" the
//                      output's frames while a lossy output is decoded; the output is created, never replaced.
//                      With "verify" the engine measures what it wrote (PCM and FLAC as the samples go to the
//                      encoder, a lossy file by decoding it) and renders again until the output holds the plan.
//                      Every render's written file is checked for its length; a source cut short stops it.
//   its result:        {"id":8,"result":{"sampleFrames":480000,"sampleRate":48000,"channels":2,"bitDepth":24,
//                       "dithered":false,"coverCopied":false,"coverDropped":false,"downmixed":false,
//                       "sourceFrames":480000,"expectedSourceFrames":480000,"skippedPackets":0,
//                       "limiterReductionDB":0.0,"limiterExcessDB":0.0,"undecodable":[[12.3,12.5]],
//                       "sourceSampleRate":48000,"sourceLossless":true,"outputDevice":"2049","outputInode":"1234",
//                       "sourceEndedEarly":false,"gainDB":-3.0,"plannedLUFS":-14.0,"firstLoweringDB":0.0,
//                       "loweredToCeiling":false,"renders":1,"output":{…as a measure result…}}}
//                      limiterExcessDB: how far the peaks passed the ceiling where the limiter's allowance ran out;
//                      undecodable: where skipped packets lie, in seconds; the output's device and inode as
//                      decimal strings, for checking it before it is placed; gainDB, plannedLUFS: where the
//                      renders ended; output: the verified file's measurement (verify only)
//                      renderedLUFS, renderedTruePeakDBTP: metered PCM and FLAC renders only, what the render
//                      metered on the samples it encoded; absent otherwise and for silence
//   its failure kinds: damagedSource, sourceMissing, permissionDenied, readOnlyDisk, diskFull, cancelled, other,
//                      unsupportedFormat (a container Sonavel does not read), outOfMemory (the engine's limit)
//   tag:               {"id":9,"op":"tag","pathBase64":"…","temporaryBase64":"…","tags":{"referenceLUFS":-18.0,
//                       "trackGainDB":-4.2,"trackPeak":0.98,"albumGainDB":-4.0,"albumPeak":0.99,
//                       "preserveModificationTime":false}}                           (album fields: optional)
//                      writes the tags into a copy at the temporary path (created, never left behind), checks
//                      the copy's audio against the file's and renames it over the file.
//   its result:        {"id":9,"result":{"upToDate":false,"inPlace":false,
//                       "fields":{"REPLAYGAIN_TRACK_GAIN":"-4.20 dB",…},"otherTags":["iTunNORM"]}}
//   its failure kinds: as render's, and unsupportedFormat, audioChanged
//
// The engine reads and answers its requests one at a time, in order: a request may arrive before the answer to the
// one before it (the client then sends the next file's request while the previous one renders), and waits.
// Paths travel as base64 of their bytes so that a name that is not valid UTF-8 survives.
// Non-finite numbers are strings: "-inf", "inf", "nan". With --test-requests the engine breaks on purpose for
// the tests of the controller's recovery, on files named so: it aborts on measuring or rendering a file whose
// name holds "sonavel-crash-", never answers a measure of one holding "sonavel-hang-", and overwrites a
// render's output whose name holds "sonavel-garble-" with text before verifying it.
namespace EngineProtocol {
inline constexpr int version = 1;
inline constexpr const char* engineName = "sonavel-engine";
inline constexpr const char* testRequestsFlag = "--test-requests";
} // namespace EngineProtocol
