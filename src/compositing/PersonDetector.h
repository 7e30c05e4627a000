#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <vector>

/// The person detector NanoDet (a detector of the 80 everyday classes of the
/// COCO set, of which only "person" is read), converted to ONNX when the
/// program is built and run on the CPU. It tells people from animals and
/// objects that a segmentation network takes for people.
class PersonDetector {
public:
    /// Width and height of the network's input.
    static constexpr int kSize = 416;
    static constexpr const char* kFileName = "person_detector.onnx";

    struct Person {
        float x0, y0, x1, y1; // in the input's pixels
        float score; // 0 to 1
    };

    /// The detector in the folder of the selfie model at `path`.
    static QString pathBeside(const QString& path);

    /// The network in `path`, loaded once per path and shared by every caller;
    /// a readable reason when the file is missing or holds no usable network.
    static std::expected<std::shared_ptr<const PersonDetector>, QString> shared(const QString& path);

    /// The people in `rgb` (kSize x kSize pixels of red, green and blue
    /// bytes, row by row) scored at least `minScore`, the best first, each
    /// once (boxes of one person merged). Any thread, also at once.
    std::vector<Person> find(const unsigned char* rgb, float minScore) const;

    /// `found` with the boxes of one person merged into the best of them
    /// (overlapping much, or lying mostly inside a better one about its
    /// middle: one lying to its side, or one nearly as sure reaching well
    /// past a better one's top or bottom, is a person behind), the best first.
    static std::vector<Person> merged(std::vector<Person> found);

    /// The raw person scores (before the logistic) of each cell of the
    /// network's three grids (strides 8, 16 and 32, row by row), for the
    /// converter check.
    std::vector<float> personLogits(const unsigned char* rgb) const;

    ~PersonDetector();
    PersonDetector(const PersonDetector&) = delete;
    PersonDetector& operator=(const PersonDetector&) = delete;

private:
    struct Network;
    explicit PersonDetector(std::unique_ptr<Network> network);

    std::unique_ptr<Network> m_network;
};
