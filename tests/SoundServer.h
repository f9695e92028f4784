#pragma once

// A sound server of the test's own: PulseAudio with one null sink ("heard",
// stereo float at 44.1 kHz, made the default) on a socket in a folder of
// its own, and what the sink plays recorded from its monitor. Both run at
// the highest priority the test may give them (as root, nice -20), so the
// rest of the machine's load reaches what they hear as little as it can. Nothing of it
// reaches a sound card or the machine's own server. Stopping it and starting
// it again on the same socket is a server that went away and came back.

#include "ChildProcess.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace soundserver {

using childprocess::endProcess;
using childprocess::environmentWith;
using childprocess::spawn;

constexpr int kRate = 44100;

class SoundServer {
public:
    static bool canStart() { return std::system("command -v pulseaudio parec > /dev/null 2>&1") == 0; }

    explicit SoundServer(const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder_ + "/run");
        std::ofstream(folder_ + "/server.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                              << socket() << "\n"
                                              << "load-module module-null-sink sink_name=heard rate=" << kRate
                                              << " channels=2 format=float32le\n"
                                              << "set-default-sink heard\n";
    }
    ~SoundServer()
    {
        stopRecording();
        stop();
    }

    std::string socket() const { return folder_ + "/native"; }
    // What a client sets to reach this server and no other.
    std::string serverVariable() const { return "PULSE_SERVER=unix:" + socket(); }

    // Starts the server and waits until it takes clients (at most 20 s).
    bool start()
    {
        std::filesystem::remove(socket());
        pid_ = spawn({"nice", "-n", "-20", "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--system=no", "--exit-idle-time=-1",
                      "--disallow-exit", "--disable-shm=yes", "--log-level=error", "-F", folder_ + "/server.pa"},
                     environmentWith({"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_ + "/run",
                                      "PULSE_RUNTIME_PATH=" + folder_ + "/run", "PULSE_STATE_PATH=" + folder_ + "/run",
                                      serverVariable()}),
                     {}, folder_ + "/server.log");
        if (!pid_) return false;
        for (int i = 0; i < 400; ++i) {
            if (std::system(("pactl --server=unix:" + socket() + " info > /dev/null 2>&1").c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The server goes away, as one that is stopped.
    void stop()
    {
        stopRecording();
        endProcess(pid_);
    }

    // Records what the sink plays (stereo float frames) into `file`, until
    // stopRecording(); true once the recording has begun (at most 20 s).
    bool record(const std::string& file)
    {
        recording_ = file;
        recorder_ = spawn({"nice", "-n", "-20", "parec", "--server=unix:" + socket(), "--device=heard.monitor", "--format=float32le",
                           "--rate=" + std::to_string(kRate), "--channels=2", "--latency-msec=10", "--raw"},
                          environmentWith({}), file, folder_ + "/recorder.log");
        for (int i = 0; i < 400 && recorder_; ++i) {
            std::error_code error;
            if (std::filesystem::file_size(file, error) > 0 && !error) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Stops recording, once what was played by now has been recorded.
    void stopRecording()
    {
        if (!recorder_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        endProcess(recorder_, SIGINT);
    }

    // The frames recorded so far, interleaved.
    std::vector<float> recorded() const
    {
        std::ifstream in(recording_, std::ios::binary);
        std::vector<float> samples;
        float frame[2];
        while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) samples.insert(samples.end(), frame, frame + 2);
        return samples;
    }

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    pid_t pid_ = 0;
    pid_t recorder_ = 0;
    std::string recording_;
};

}  // namespace soundserver
