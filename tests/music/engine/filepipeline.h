// A whole pipeline on one file: file input, decoder stage and output over
// a fake card that plays only as fast as the output waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "music/engine/directsoundoutput.h"
#include "music/engine/fileinput.h"
#include "music/engine/mp3decoder.h"
#include "tests/music/engine/fakesound.h"
#include "tests/music/engine/pipelinerig.h"

struct PipelineRig : EngineRig {
    // `setUp` may change the card and set properties before the stages are made.
    using SetUp = std::function<void(FakeSound::Options&, PropertyStore&)>;
    explicit PipelineRig(const std::string& path, const SetUp& setUp = nullptr) {
        FakeSound::Options card;
        card.waitsForSound = true;
        if (setUp) setUp(card, properties);
        sound = new FakeSound(card);
        output = std::make_unique<DirectSoundOutput>(&context, std::unique_ptr<SoundDevice>(sound));
        auto* input = new FileInput(&context);
        decoder = new Mp3Decoder(&context);
        output->SetInputStage(input);
        output->SetDecoderStage(decoder);
        decoder->SetInputStage(input);
        decoder->SetOutputStage(output.get());
        output->SetProperties(&properties);
        input->SetProperties(&properties);
        decoder->SetProperties(&properties);
        prepared = output->SetUrl(path.c_str());
    }
    ~PipelineRig() {
        sound->Release();
        output.reset();
    }
    // The song's end or its failure.
    int32_t Play() {
        output->Resume();
        return player.WaitForEither(kEventSongDone, kEventStopAfterError);
    }

    FakeSound* sound;
    Mp3Decoder* decoder;
    std::unique_ptr<DirectSoundOutput> output;
    int32_t prepared;
};
