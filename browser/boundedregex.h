#pragma once

#include <QtCore/QString>

#include <atomic>
#include <memory>

// A regular expression written by the reader, run with PCRE's match and
// depth limits: a pattern that backtracks without end ("(.+)+。$") stops at
// the limit in about a millisecond instead of holding every chapter for
// seconds. QRegularExpression offers no way to set them.
class TBoundedRegex
{
public:
    // How much one match may cost before it is given up.
    static constexpr unsigned kMatchLimit = 200000;
    static constexpr unsigned kDepthLimit = 10000;

    explicit TBoundedRegex(const QString &pattern);
    ~TBoundedRegex();
    TBoundedRegex(const TBoundedRegex &) = delete;
    TBoundedRegex &operator=(const TBoundedRegex &) = delete;

    bool isValid() const { return FCode != nullptr; }
    QString errorString() const { return FError; }
    int errorOffset() const { return FErrorOffset; }

    enum class TResult { NoMatch, Removed, Limit };
    // Takes every match out of text. At the limits text is left as it was.
    TResult removeAll(QString &text) const;
    // Whether it matches text anywhere; Limit as above.
    TResult matches(const QString &text) const;

    // A rule that reached the limits once is given up for good: whether
    // that has been said yet is asked once.
    bool gaveUp() const { return FGaveUp.load(); }
    bool takeGiveUpNews() const { return FGaveUp.load() && !FReported.exchange(true); }

private:
    void *FCode = nullptr; // pcre2_code_16
    void *FContext = nullptr; // pcre2_match_context_16
    QString FError;
    int FErrorOffset = -1;
    mutable std::atomic<bool> FGaveUp{false};
    mutable std::atomic<bool> FReported{false};
};
