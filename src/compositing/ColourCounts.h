#pragma once

#include <cstddef>
#include <vector>

// How often each colour occurs in a part of a picture, in bins of 16 levels
// of each of blue, green and red: the cut-out's steps tell a person's colours
// from those of what lies round them by it (this folder's sources only).
class ColourCounts {
public:
    static constexpr int kShift = 4;
    static constexpr int kLevels = 256 >> kShift;

    static constexpr std::size_t kBins = static_cast<std::size_t>(kLevels * kLevels * kLevels);

    // A pixel's bin, from its first three channels (blue, green, red).
    template <typename Pixel>
    static std::size_t binOf(const Pixel& c)
    {
        return static_cast<std::size_t>(((c[0] >> kShift) * kLevels + (c[1] >> kShift)) * kLevels + (c[2] >> kShift));
    }

    void add(std::size_t bin)
    {
        counts_[bin] += 1;
        total_ += 1;
    }

    ColourCounts& operator+=(const ColourCounts& other)
    {
        for (std::size_t bin = 0; bin < counts_.size(); ++bin)
            counts_[bin] += other.counts_[bin];
        total_ += other.total_;
        return *this;
    }

    // The share of these colours in `bin`. A colour never counted counts half
    // a pixel: a part where it was not seen does not rule it out for good.
    double share(std::size_t bin) const { return (counts_[bin] + 0.5) / (total_ + 1); }

    // Whether the colours of `bin` are more than `times` as often among these
    // as among `other`'s.
    bool moreOftenThan(const ColourCounts& other, std::size_t bin, double times = 1.0) const
    {
        return share(bin) > times * (other.counts_[bin] + 0.5) / (other.total_ + 1);
    }

private:
    std::vector<double> counts_ = std::vector<double>(kBins, 0.0);
    double total_ = 0;
};
