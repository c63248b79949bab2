#include "app/engine/second_look/sample_verdict.h"

#include "app/engine/second_look/reading.h"
#include "app/engine/second_look/script_evidence.h"

namespace {

// An upside-down Hebrew line read upright at 92 where its garbage read at
// 60; 9-pixel text enlarged at 92 where it read at 84. A band of a real scan
// enlarged read 1.28 times the sure characters, and the whole page enlarged
// fewer than at first: half as many again is the margin.
constexpr int gain_percent = 150;
constexpr int gain_extra = 3;
constexpr int weak_confidence_gain = 20;
// A sample that is weak itself counts as better only from this mean on:
// garbage read otherwise (a table of contents in 6-pixel letters enlarged)
// reached 38.
constexpr int least_weak_sample_confidence = 55;

}  // namespace

bool reads_better(const Reading& sample, const Reading& before)
{
    if (!keeps_its_script(sample, before))
        return false;
    if (sample.sure() && before.doubtful() && sample.sure_characters >= before.sure_characters)
        return true;
    if (!sample.weak() && before.weak() && sample.mean_confidence >= before.mean_confidence + weak_confidence_gain
        && sample.sure_characters >= before.sure_characters)
        return true;
    return 100L * sample.sure_characters >= long(gain_percent) * before.sure_characters + 100L * gain_extra
           && sample.mean_confidence >= before.mean_confidence + (sample.weak() ? weak_confidence_gain : 0)
           && (!sample.weak() || sample.mean_confidence >= least_weak_sample_confidence);
}
