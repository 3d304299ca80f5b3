// mpaplay: plays an MPEG audio file through the player engine's pipeline
// (file input, decoder stage, output stage) to the sound card, or into a
// WAV file, and says what the pipeline reported.
//   mpaplay [--wav OUT.wav] [--events] FILE
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "music/engine/directsoundoutput.h"
#include "music/engine/enginecontext.h"
#include "music/engine/enginelog.h"
#include "music/engine/events.h"
#include "music/engine/fileinput.h"
#include "music/engine/mp3decoder.h"
#include "music/engine/propertystore.h"
#include "music/engine/registryprefstore.h"
#include "tools/mpaplay/wavdevice.h"

namespace {

// Stands in for the Player: hears every event of the pipeline.
class Listener final : public EventTarget {
public:
    explicit Listener(bool print) : print_(print) {}

    // Takes ownership of every non-null event and deletes it after the switch, so a case must
    // leave by break, not by return. The mutex is held throughout because WaitForEnd reads
    // outcome_ and seconds_ from the thread that runs main.
    int32_t PostEvent(Event* event) override {
        if (!event) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        switch (event->type) {
            case kEventTrackInfo: {
                const auto* track = static_cast<const TrackInfoEvent*>(event);
                if (print_) std::printf("track length=%.6f path=%s\n", track->lengthSeconds, track->path);
                for (const Event* sub : track->subEvents) {
                    if (sub->type != kEventMpegFormat || !print_) continue;
                    const auto* f = static_cast<const MpegFormatEvent*>(sub);
                    std::printf(
                        "format frames=%d seconds_per_frame=%.6f frame_size=%d bitrate=%d rate=%d layer=%d "
                        "version=%d channels=%d mode=%d\n",
                        f->totalFrames, f->secondsPerFrame, f->frameSize, f->bitrate, f->sampleRate, f->layer,
                        f->version, f->channels, f->mode);
                }
                break;
            }
            case kEventElapsedTime: {
                const auto* elapsed = static_cast<const ElapsedTimeEvent*>(event);
                // Folded into one count of seconds: 1 h 2 min 5 s gives 3600 + 120 + 5 = 3725.
                // Each event replaces the last, so WaitForEnd prints the latest position.
                seconds_ = elapsed->hours * 3600 + elapsed->minutes * 60 + elapsed->seconds;
                break;
            }
            // Error text goes to stderr even without --events and leaves outcome_ alone;
            // kEventStopAfterError is what marks the run as failed.
            case kEventErrorText:
                std::fprintf(stderr, "mpaplay: %s\n", static_cast<const ErrorTextEvent*>(event)->text.c_str());
                break;
            case kEventSongDone:
                outcome_ = kPlayed;
                break;
            case kEventStopAfterError:
                outcome_ = kFailed;
                break;
            default:
                break;
        }
        delete event;
        // Wakes the waiter after every event, of whatever type; the predicate in WaitForEnd sends
        // it back to sleep while outcome_ is still kPending.
        changed_.notify_all();
        return 0;
    }

    // True when the song played to its end.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before the first wait, so an end reported between Resume and
        // this call is not lost. The wait has no time limit: it lasts until one of the two end
        // events arrives.
        changed_.wait(lock, [this] { return outcome_ != kPending; });
        if (print_) std::printf("elapsed %d\n%s\n", seconds_, outcome_ == kPlayed ? "done" : "failed");
        return outcome_ == kPlayed;
    }

private:
    enum Outcome {
        kPending,
        kPlayed,
        kFailed
    };
    const bool print_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Never goes back to kPending, so one Listener serves one song.
    Outcome outcome_ = kPending;
    int seconds_ = 0;
};

int usage() {
    std::fprintf(stderr, "usage: mpaplay [--wav OUT.wav] [--events] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* wavPath = nullptr;
    const char* file = nullptr;
    bool events = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wav") == 0) {
            // The next argument is taken as the value whatever it looks like: in "--wav --events
            // FILE" the output file is named "--events".
            if (++i >= argc) return usage();
            wavPath = argv[i];
        } else if (std::strcmp(argv[i], "--events") == 0) {
            events = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "mpaplay: unknown option %s\n", argv[i]);
            return 2;
        } else if (!file) {
            file = argv[i];
        } else {
            return usage();
        }
    }
    if (!file) return usage();

    // The context keeps plain pointers to these objects. They are declared before the output, so
    // they outlive it on every return path below.
    RegistryPrefStore prefs;
    EngineLog log("");
    PropertyStore properties;
    Listener listener(events);
    EngineContext context;
    context.prefs = &prefs;
    context.log = &log;
    context.properties = &properties;
    context.eventTarget = &listener;

    std::unique_ptr<SoundDevice> device;
    if (wavPath) {
        auto wav = std::make_unique<WavDevice>(wavPath);
        // Checked before the pipeline is built, so a bad output path ends the run with nothing to
        // tear down.
        if (!wav->Opened()) {
            std::fprintf(stderr, "mpaplay: cannot write %s\n", wavPath);
            return 1;
        }
        device = std::move(wav);
    } else {
        device = NewPlatformSoundDevice();
    }
    // The output owns the other two stages.
    std::unique_ptr<DirectSoundOutput> output(new DirectSoundOutput(&context, std::move(device)));
    FileInput* input = new FileInput(&context);
    Mp3Decoder* decoder = new Mp3Decoder(&context);
    output->SetInputStage(input);
    output->SetDecoderStage(decoder);
    for (PipelineStage* stage : {static_cast<PipelineStage*>(output.get()), static_cast<PipelineStage*>(input),
                                 static_cast<PipelineStage*>(decoder)}) {
        stage->SetProperties(&properties);
    }
    decoder->SetInputStage(input);
    decoder->SetOutputStage(output.get());
    // A refused file returns here, before WaitForEnd, which could only finish if an end event
    // came.
    if (output->SetUrl(file) != 0) return 1;
    output->Resume();
    const bool played = listener.WaitForEnd();
    output->Pause();
    // The device writes the real WAV header in its destructor, so the file is complete only once
    // the device is gone. The listener and the context are still alive while the output is torn
    // down.
    output.reset();
    return played ? 0 : 1;
}
