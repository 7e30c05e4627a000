#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

class QTimer;

/// Photos the session folder could not take, waiting where they are kept
/// (the camera's copy or the private folder), and their retry: none wait;
/// some wait and the clock runs; or a try is under way (photos that begin to
/// wait meanwhile join, and the clock starts again once the try is through).
/// The files, the clock and the try are one state, so the clock never runs
/// with nothing to try and no second try starts while one is under way.
/// GUI thread only.
class WaitingPhotos final : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// Time to try again: `tried` is filed and the outcome given to `tryEnded`.
        std::function<void(const QStringList& tried)> tryAgain;
        /// How long the photos wait between tries.
        std::chrono::milliseconds period{5000};
    };

    struct Idle { };
    struct Waiting {
        /// Never empty.
        QStringList files;
        std::unique_ptr<QTimer> clock;
    };
    struct Retrying {
        /// The files waiting now: those tried and those that began to wait since.
        QStringList files;
        QStringList tried;
    };
    using State = std::variant<Idle, Waiting, Retrying>;

    explicit WaitingPhotos(Options options, QObject* parent = nullptr);
    ~WaitingPhotos() override;

    const State& state() const { return m_state; }
    const QStringList& files() const;
    int count() const { return int(files().size()); }
    bool isRetrying() const { return std::holds_alternative<Retrying>(m_state); }

    /// These photos wait too (each once); the clock starts again.
    void add(const QStringList& files);
    /// The photos a session start found waiting, in place of those known.
    void replace(const QStringList& files);
    /// The clock: a try of every waiting photo begins (nothing while one is under way).
    void tick();
    /// The try is through: of the photos tried, those in `stillWaiting` wait on.
    void tryEnded(const QStringList& stillWaiting);

private:
    /// Waiting with `files` and a running clock, or idle without any.
    void wait(QStringList files);

    Options m_options;
    State m_state;
};
