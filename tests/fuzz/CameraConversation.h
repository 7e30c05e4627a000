#pragma once

// What the camera conversation fuzzers share: the input read as a script of
// steps, a simulated body on a simulated bus driven by a camera manager on a
// virtual clock, the faults every simulated body takes, and the check that
// no photo the body let go of is missing from the scratch folder.
//
// Each step is a byte naming what happens, then the bytes it needs; a step
// that runs out of input reads zeros. After each step the manager runs until
// it has nothing left to do within a short stretch of virtual time, so that
// every input is one conversation, the same each time it is read: the clock
// moves only when the manager waits, and every answer of the body is queued
// before the manager reads it (a stalled answer times out at once).
#include "FuzzSupport.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/RecordingSleeper.h"
#include "support/VirtualScheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <thread>

namespace fuzz::conversation {

using namespace std::chrono_literals;

/// The input as a script: bytes read from the front, zeros once it is used up.
class Script {
public:
    explicit Script(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    std::uint8_t u8() { return atEnd() ? 0 : m_bytes[m_at++]; }
    std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    /// A run of bytes given by a 16-bit length first.
    QByteArray bytes()
    {
        const std::size_t length = std::min<std::size_t>(u16(), m_bytes.size() - std::min(m_at, m_bytes.size()));
        QByteArray out(reinterpret_cast<const char*>(m_bytes.data() + m_at), qsizetype(length));
        m_at += length;
        return out;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

/// Answer codes the faults use: what bodies answer when something is wrong.
inline std::uint16_t answerCode(std::uint8_t pick, Script& script)
{
    static constexpr std::uint16_t kCodes[] = {0x2002 /* general error */, 0x2019 /* busy */,
        0x2009 /* invalid object handle */, 0x2005 /* not supported */, 0x200C /* store full */,
        0x2013 /* store not available */, 0xA102 /* not ready */, 0x201D /* invalid parameter */,
        0x2007 /* incomplete transfer */, 0x2003 /* session not open */, 0x201F /* transaction cancelled */};
    // The high bit asks for any code at all.
    return pick & 0x80 ? script.u16() : kCodes[pick % std::size(kCodes)];
}

/// The body, its bus and its browser; the manager comes from the fuzzer.
template <typename Body>
struct Bench {
    explicit Bench(std::shared_ptr<Body> simulated, UsbDeviceInfo usb)
        : body(std::move(simulated))
        , info(std::move(usb))
    {
    }

    QTemporaryDir temp;
    std::shared_ptr<cameratest::VirtualScheduler> clock = std::make_shared<cameratest::VirtualScheduler>();
    std::shared_ptr<ptptest::RecordingSleeper> sleeper = std::make_shared<ptptest::RecordingSleeper>();
    std::shared_ptr<Body> body;
    UsbDeviceInfo info;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    std::shared_ptr<DeviceBrowser> browser
        = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    /// The manager's jobs under way; set by the fuzzer once it has made the manager.
    std::function<int()> jobsInFlight = [] { return 0; };
    bool everPlugged = false;
    std::size_t handedOverChecked = 0;

    QString scratch() const { return temp.path() + QStringLiteral("/Scratch"); }

    /// Runs the manager's work and, once it has none left, its timers, for at most `budget`
    /// of virtual time. Every job must end: one still running after a long stretch of real
    /// time waits for something that never comes (the body has answered everything).
    void run(std::chrono::nanoseconds budget)
    {
        const auto limit = clock->now() + budget;
        const auto stuck = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            QCoreApplication::processEvents();
            if (jobsInFlight() > 0) {
                if (std::chrono::steady_clock::now() >= stuck) {
                    tellLastOperations();
                    fuzz::check(false, "a camera job never ended");
                }
                std::this_thread::sleep_for(20us);
                continue;
            }
            // Results posted by the last jobs are delivered before the clock moves.
            QCoreApplication::processEvents();
            if (jobsInFlight() == 0 && !clock->fireNext(limit))
                return;
        }
    }

    /// What the stuck job asked the body for last, to tell where it waits.
    void tellLastOperations() const
    {
        const std::vector<std::uint16_t> asked = body->operations();
        std::fprintf(stderr, "the body's last operations (of %zu):", asked.size());
        for (std::size_t i = asked.size() > 12 ? asked.size() - 12 : 0; i < asked.size(); ++i)
            std::fprintf(stderr, " 0x%04X", unsigned(asked[i]));
        std::fprintf(stderr, "\n");
    }

    void plug()
    {
        if (!everPlugged) {
            everPlugged = true;
            monitor->plugIn(info, body, SimulatedBulkPipe::Options{.stalledReadsTimeOutAtOnce = true});
        } else {
            monitor->plugBack(info.path);
        }
    }

    /// A step every body takes: the cable, the faults of `SimulatedBody`, time. False when
    /// `kind` is none of these (the fuzzer's own steps).
    bool commonStep(std::uint8_t kind, Script& script)
    {
        switch (kind) {
        case 0: plug(); return true;
        case 1: monitor->unplug(info.path); return true;
        case 2: body->answerBusy(script.u8() % 8); return true;
        case 3: {
            const std::uint16_t opcode = opcodeOf(script.u8(), script);
            const std::uint16_t code = answerCode(script.u8(), script);
            body->answerError(opcode, code, 1 + script.u8() % 4, script.u8() % 4);
            return true;
        }
        case 4: {
            const std::uint16_t opcode = opcodeOf(script.u8(), script);
            body->truncateDataIn(opcode, qsizetype(script.u32() % (1 << 20)));
            return true;
        }
        case 5: {
            const std::uint16_t opcode = opcodeOf(script.u8(), script);
            body->vanishDuring(opcode, qint64(script.u32() % (1 << 20)));
            return true;
        }
        case 6: {
            const std::uint16_t opcode = opcodeOf(script.u8(), script);
            const std::uint32_t handle = handleOf(script.u8(), script);
            body->answerErrorFor(opcode, handle, answerCode(script.u8(), script));
            return true;
        }
        case 7: {
            const std::uint16_t opcode = opcodeOf(script.u8(), script);
            body->answerDataFor(opcode, script.bytes());
            return true;
        }
        case 8:
            // Up to a minute and a half: past the held photos' retry and the shutter tag's lifetime.
            run(std::chrono::seconds(1 + script.u8() % 90));
            return true;
        default: return false;
        }
    }

    /// An operation the manager has asked the body for so far (the high bit: any at all).
    std::uint16_t opcodeOf(std::uint8_t pick, Script& script) const
    {
        if (pick & 0x80)
            return script.u16();
        std::vector<std::uint16_t> asked = body->operations();
        std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        return asked.empty() ? std::uint16_t(0x1001) : asked[pick % asked.size()];
    }

    /// The handle of a file the body took (the high bit: any handle at all).
    std::uint32_t handleOf(std::uint8_t pick, Script& script) const
    {
        const auto taken = body->takenObjects();
        if (pick & 0x80 || taken.empty())
            return script.u32();
        return taken[pick % taken.size()].handle;
    }

    /// Every file the body let go of, once the host had it, is in the scratch folder
    /// whole; once the cable is out, the manager serves no camera.
    void check(const std::function<bool()>& servesCamera)
    {
        const auto handedOver = body->handedOverObjects();
        if (handedOver.size() != handedOverChecked) {
            QSet<QByteArray> stored;
            QDirIterator files(scratch(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly))
                    stored.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
            }
            for (const auto& object : handedOver)
                fuzz::check(stored.contains(object.digest), "the body let go of a photo the scratch folder lacks");
            handedOverChecked = handedOver.size();
        }
        if (everPlugged && !monitor->isPluggedIn(info.path))
            fuzz::check(!servesCamera(), "a camera served after its cable was pulled");
    }
};

/// The conversation an input is: its steps, each the bench's own or `ownStep`'s (the kinds
/// past the common ones, below `kinds`), every one followed by the manager's work and the
/// checks (`serves` tells whether the manager has a camera open); the operator's Disconnect
/// ends it with nothing left running.
template <typename Body, typename Manager, typename Serves, typename OwnStep>
void converse(Bench<Body>& bench, Manager& manager, Script& script, std::uint8_t kinds, Serves serves, OwnStep ownStep)
{
    // A conversation of more steps is a longer input's job, not a slower one's.
    constexpr int kMaxSteps = 48;
    bench.jobsInFlight = [&] { return manager.jobsInFlight(); };
    manager.startAutoMonitor();
    for (int step = 0; step < kMaxSteps && !script.atEnd(); ++step) {
        const std::uint8_t kind = script.u8() % kinds;
        if (!bench.commonStep(kind, script))
            ownStep(kind);
        bench.run(500ms);
        bench.check(serves);
    }
    manager.disconnect();
    bench.run(0s);
    bench.check(serves);
    bench.jobsInFlight = [] { return 0; };
}

} // namespace fuzz::conversation
