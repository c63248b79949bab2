#include "way_readings.h"

#include "app/engine/engine_diagnostics.h"
#include "app/engine/page_sides.h"
#include "app/engine/recognition_memory.h"
#include "app/image/image_file.h"
#include "simple_ways.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// One thread's engine, loaded again only when the language changes.
class WayReader {
public:
    std::optional<QString> read(const WayPage& page, const SimpleWay& way)
    {
        if (loaded_ != page.language) {
            silence_diagnostics(engine_);
            if (engine_.Init(nullptr, page.language.c_str()) != 0)
                throw std::runtime_error("the engine cannot load " + page.language + " for the simple ways");
            loaded_ = page.language;
        }
        engine_.SetPageSegMode(way.mode);
        std::string text;
        bool made = true;
        int index = 0;
        try {
            ImageFile::open(page.path).for_each_page([&](Pix* original) {
                if (!made)
                    return;
                const PixPtr copy = way.copy(original);
                made = copy && engine_takes_page(pixGetWidth(copy.get()), pixGetHeight(copy.get()))
                       && recognition_memory_available(copy.get());
                if (!made)
                    return;
                engine_.SetImage(copy.get());
                const std::unique_ptr<char[]> page_text(engine_.GetUTF8Text());
                engine_.Clear();
                made = page_text != nullptr;
                if (!made)
                    return;
                if (index++ > 0)
                    text += '\n';
                text += page_text.get();
            });
        } catch (const std::runtime_error&) {
            // The program refuses the file too: no way of it is read.
            return std::nullopt;
        }
        if (!made)
            return std::nullopt;
        return QString::fromStdString(text);
    }

private:
    tesseract::TessBaseAPI engine_;
    std::string loaded_;
};

}  // namespace

std::vector<std::vector<std::optional<QString>>> read_in_simple_ways(const std::vector<WayPage>& pages, int jobs)
{
    const std::vector<SimpleWay>& ways = simple_ways();
    std::vector<std::vector<std::optional<QString>>> texts(pages.size(),
                                                           std::vector<std::optional<QString>>(ways.size()));
    struct Item {
        std::size_t page, way;
    };
    std::vector<Item> items;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t w = 0; w < ways.size(); ++w)
            items.push_back({p, w});
    // By language, so that each thread loads a language about once.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return pages[a.page].language < pages[b.page].language;
    });

    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::string failure;
    {
        std::vector<std::jthread> workers;
        for (int j = 0; j < std::max(1, jobs); ++j)
            workers.emplace_back([&] {
                // As the program holds its engine, and on every thread: a
                // thread that OpenMP did not start takes the setting from
                // OpenMP's defaults, not from the thread that started it
                // (measured: set once before the threads, 4 threads used 10
                // cores and more).
                omp_set_max_active_levels(0);
                WayReader reader;
                for (std::size_t i = next++; i < items.size(); i = next++) {
                    try {
                        texts[items[i].page][items[i].way] = reader.read(pages[items[i].page], ways[items[i].way]);
                    } catch (const std::exception& error) {
                        const std::lock_guard hold(failure_lock);
                        failure = error.what();
                        next = items.size();
                    }
                }
            });
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    return texts;
}
