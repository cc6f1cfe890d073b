// SPDX-License-Identifier: Apache-2.0
// A driver call that never returns: the request fails at its deadline, the device counts as
// gone, the run ends with a line and the session closes, while the hung call keeps its device
// until it returns.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "DeviceRig.h"

namespace ktp::test {

namespace {

using namespace std::chrono_literals;

// What the test and the hanging driver share. Waits are bounded only as a guard, so that a
// broken bound fails the test instead of hanging it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int requests = 0;
    std::optional<int> hangAt;  // the request (counted from 1) that hangs until released
    bool hanging = false;
    bool released = false;
    bool destroyed = false;
    std::thread::id lastThread;

    template <typename Predicate>
    bool Await(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, predicate);
    }
    int Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }
    bool Destroyed() {
        std::lock_guard lock(mutex);
        return destroyed;
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Answers from a simulated chip, or 0x5A for every byte read without one; the request the gate
// names hangs until released and then writes its answer, as a late driver would.
class HangingDevice : public DriverDevice {
  public:
    HangingDevice(std::shared_ptr<Gate> gate, bool mayBlock,
                  std::shared_ptr<ChipSimulator> chip = nullptr)
        : gate_(std::move(gate)), mayBlock_(mayBlock), chip_(std::move(chip)) {}
    ~HangingDevice() override {
        std::lock_guard lock(gate_->mutex);
        gate_->destroyed = true;
        gate_->changed.notify_all();
    }
    bool MayBlock() const override { return mayBlock_; }
    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        {
            std::unique_lock lock(gate_->mutex);
            gate_->lastThread = std::this_thread::get_id();
            if (++gate_->requests == gate_->hangAt) {
                gate_->hanging = true;
                gate_->changed.notify_all();
                gate_->changed.wait(lock, [this] { return gate_->released; });
            }
        }
        if (chip_)
            return chip_->Handle(code, input, output);
        std::fill(output.begin(), output.end(), uint8_t{0x5A});
        return true;
    }

  private:
    std::shared_ptr<Gate> gate_;
    bool mayBlock_;
    std::shared_ptr<ChipSimulator> chip_;
};

uint32_t Open(CRegisterOperation& channel, DriverBackend& backend) {
    channel.WriteCode = kBackendWriteCode;
    channel.ReadCode = kBackendReadCode;
    return channel.FindDevice(backend, *ParseGuid(kSimulatorGuid));
}

const std::string kGone =
    "The driver stopped answering before, the device is gone: pls. restart the tool.\r\n";

std::string NoAnswer(const char* deadline) {
    return Format(
        "No answer from the driver within %s: the device is treated as gone, pls. check it and "
        "restart the tool.\r\n",
        deadline);
}

// An in-process device keeps its direct calls; one that may block is served by a thread.
TEST(RequestDeadline, OnlyADeviceThatMayBlockIsCalledFromAThreadOfItsOwn) {
    for (const bool mayBlock : {false, true}) {
        auto gate = std::make_shared<Gate>();
        OneDeviceBackend backend(std::make_unique<HangingDevice>(gate, mayBlock));
        CRegisterOperation channel;
        ASSERT_NE(Open(channel, backend), kNotFound);
        EXPECT_EQ(channel.ReadByte(0, 1, 0x05), 0x5A);
        EXPECT_EQ(gate->lastThread == std::this_thread::get_id(), !mayBlock) << mayBlock;
        channel.CloseDevice();
        EXPECT_TRUE(gate->Destroyed());
    }
}

TEST(RequestDeadline, HungRequestFailsAndTheDeviceIsGoneUntilTheCallReturns) {
    auto gate = std::make_shared<Gate>();
    OneDeviceBackend backend(std::make_unique<HangingDevice>(gate, true));
    CRegisterOperation channel;
    ASSERT_NE(Open(channel, backend), kNotFound);
    std::array<uint8_t, 32> page{};
    EXPECT_EQ(channel.ReadBlock(0, 1, 0x3C, page), 0);
    EXPECT_EQ(page[31], 0x5A);

    channel.SetRequestDeadline(20ms);
    gate->hangAt = 2;
    // The late answer is written into the call's own buffer, never into this one.
    page.fill(0);
    EXPECT_EQ(channel.ReadBlock(0, 1, 0x3C, page), 0xFE);
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.TakeNotes(), std::vector<std::string>{NoAnswer("20 ms")});
    // Later requests find no device, and say why once.
    EXPECT_EQ(channel.ReadByte(0, 1, 0x05), 0xFF);
    EXPECT_EQ(channel.WriteByte(0, 1, 0x30, 0x40), -1);
    EXPECT_EQ(channel.SetTestLine(0, 1), -1);
    EXPECT_EQ(channel.TakeNotes(), std::vector<std::string>{kGone});
    EXPECT_EQ(gate->Requests(), 2);
    channel.CloseDevice();
    // The hung call still holds its device; it goes when the call returns.
    EXPECT_FALSE(gate->Destroyed());
    gate->Release();
    EXPECT_TRUE(gate->Await([&] { return gate->destroyed; }));
    EXPECT_EQ(page, (std::array<uint8_t, 32>{}));
}

struct HungRun {
    HungRun() : chip(std::make_shared<ChipSimulator>(Now())) {}
    std::function<uint64_t()> Now() {
        return [this] { return clock.totalUs; };
    }
    // A session whose device hangs at request `hangAt` of a customer area run; the deadline
    // is what the session's channel gives each request.
    std::unique_ptr<DeviceSession> Start(int hangAt, std::chrono::milliseconds deadline) {
        auto session = std::make_unique<DeviceSession>(clock, Now());
        OneDeviceBackend backend(std::make_unique<HangingDevice>(gate, true, chip));
        EXPECT_NE(Open(session->channel, backend), kNotFound);
        session->channel.SetRequestDeadline(deadline);
        gate->hangAt = hangAt;
        StartRun(*session);
        return session;
    }
    static void StartRun(DeviceSession& session) {
        EXPECT_EQ(session.run.Start([&session](LogSink& log, const ProgressReport& progress) {
            return RunFlashUpdate(session, Job(PatternBytes(992, 3), 0x1E000), log, progress);
        }),
                  FlashRun::StartResult::Started);
    }
    // The log of the run going on, with a guard against a run that never ends.
    static std::optional<std::string> Wait(DeviceSession& session, bool& succeeded) {
        StringLog log;
        auto waiting = std::async(std::launch::async, [&] { return session.run.Wait(log); });
        if (waiting.wait_for(60s) != std::future_status::ready)
            return std::nullopt;
        succeeded = waiting.get();
        return log.Text();
    }

    FakeClock clock;
    std::shared_ptr<ChipSimulator> chip;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST(RequestDeadline, RunOnAHungDriverFailsWithALine) {
    HungRun hung;
    auto session = hung.Start(300, 50ms);
    bool succeeded = true;
    const auto text = HungRun::Wait(*session, succeeded);
    hung.gate->Release();
    ASSERT_TRUE(text);
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(text->ends_with(NoAnswer("50 ms") + "Program Failed, pls. try again!\r\n"))
        << *text;
    // No Test_R pulse, and nothing reaches the chip once the device is gone.
    EXPECT_EQ(hung.chip->Counters().testLineRequests, 0u);
    EXPECT_LE(hung.gate->Requests(), 300);
    // The next run fails at once, and says why.
    HungRun::StartRun(*session);
    const auto next = HungRun::Wait(*session, succeeded);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->ends_with(kGone + "Program Failed, pls. try again!\r\n")) << *next;
    EXPECT_FALSE(succeeded);
    session.reset();
    EXPECT_TRUE(hung.gate->Await([&] { return hung.gate->destroyed; }));
}

// Closing the window ends the run first: with a call hung in the driver that wait ends at the
// request's deadline, not when the driver returns.
TEST(RequestDeadline, SessionClosesWhileADriverCallHangs) {
    HungRun hung;
    auto session = hung.Start(40, 500ms);
    ASSERT_TRUE(hung.gate->Await([&] { return hung.gate->hanging; }));
    auto closing = std::async(std::launch::async, [&session] { session.reset(); });
    const bool closed = closing.wait_for(60s) == std::future_status::ready;
    hung.gate->Release();
    EXPECT_TRUE(closed);
    closing.wait();
    EXPECT_TRUE(hung.gate->Await([&] { return hung.gate->destroyed; }));
}

}  // namespace

}  // namespace ktp::test
