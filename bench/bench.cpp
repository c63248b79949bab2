// How fast the program transcribes a folder, next to the engine's own tools
// on the same images in the same invocation: the command-line tool once per
// image, its batch mode, and the floor (the engine alone in a minimal loop).
// Every contender runs in a process of its own; wall time, CPU time and peak
// memory are the kernel's figures for that process (wait4). The contenders
// take turns folder by folder, the order changing from turn to turn, so that a
// machine that slows down or speeds up meanwhile affects them alike.
//
// Usage: folder_ocr_bench [--rounds N] [--only snippets|pages|held|second-look|real|tiff|memory|append|openmp|heif]...
//                         [--keep DIR] [--real DIR]... [--page NAME]... [--tsv FILE] [--jobs N] [--repeat K]
// --real adds a folder of real images to the part `real` (every folder under
// bench/real always), --page measures only the images of that name, --tsv
// writes the part's figures one line a page, --jobs sets the threads that
// read its pages in the simple ways (the cores less two), --repeat runs each
// page whose text the run changed K times more beside a load on the same
// cores.
// Exits with status 1 when a budget is not met.
#include "children.h"
#include "corpus.h"
#include "cpu_load.h"
#include "dictionary_words.h"
#include "held_pages.h"
#include "own_cpu_time.h"
#include "real_corpus.h"
#include "simple_ways.h"
#include "test_support.h"
#include "way_readings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <leptonica/allheaders.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BENCH_PROGRAM
#error "BENCH_PROGRAM, BENCH_FLOOR, BENCH_APPEND and BENCH_DECODE name the helper programs"
#endif

namespace {

bool all_met = true;

// ---------------------------------------------------------------- figures

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string shown(const Spread& s, const char* pattern)
{
    return format(pattern, s.median) + " (" + format(pattern, s.low) + "-" + format(pattern, s.high) + ")";
}

void budget_line(const std::string& what, bool met, const std::string& shown_value)
{
    all_met = all_met && met;
    std::printf("  [%s] %s: %s\n", met ? " met " : "NOT MET", what.c_str(), shown_value.c_str());
}

void budget(const std::string& what, double value, double limit, const std::string& shown_value)
{
    budget_line(what, value <= limit, shown_value);
}

int core_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
}

// ---------------------------------------------------------------- files

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The paths of the entries of `folder` in the order in which the program's run takes them.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const QString& name : listed_names(QFile::decodeName(QByteArray::fromStdString(folder))))
        paths.push_back(folder + "/" + QFile::encodeName(name).toStdString());
    return paths;
}

std::string trimmed(std::string text)
{
    const std::size_t end = text.find_last_not_of(" \t\n\r\f\v");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// The command-line tool's text of a multi-page file as the program gives it:
// each page trimmed of trailing white space, pages joined by one line break
// (the tool ends each page with a form feed), the whole trimmed.
std::string as_program_joins_pages(const std::string& tool_output)
{
    std::string joined;
    std::size_t start = 0;
    for (std::size_t end = tool_output.find('\f'); start < tool_output.size(); end = tool_output.find('\f', start)) {
        if (start > 0)
            joined += '\n';
        joined += trimmed(tool_output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return trimmed(joined) + "\n";
}

// The program's standard output after its seven diagnostic lines: the texts.
std::string program_texts(const std::string& output)
{
    std::size_t position = 0;
    for (int line = 0; line < 7 && position != std::string::npos; ++line) {
        position = output.find('\n', position);
        if (position != std::string::npos)
            ++position;
    }
    return position == std::string::npos ? std::string() : output.substr(position);
}

// ---------------------------------------------------------------- contenders

enum Contender { program, per_image, batch, floor_loop, contender_count };
struct FolderPlan {
    CorpusFolder folder;
    std::vector<std::string> images;
    std::string list_file;  // for the batch mode, outside the image folder
};

struct RoundCost {
    double wall = 0, cpu = 0;
    double run_wall = 0, run_cpu = 0;  // the program: its run alone, as it measured itself
    double window_cpu = 0;             // the program: starting Qt and the window, before the run
    long peak_rss_kb = 0;
};

void require(const ChildCost& cost, const std::string& what, const std::string& stderr_path)
{
    if (!cost.ok())
        throw std::runtime_error(what + " failed (status " + std::to_string(cost.status) + "): "
                                 + read_text(stderr_path));
}

void add(RoundCost& total, const ChildCost& cost)
{
    total.wall += cost.wall;
    total.cpu += cost.cpu;
    total.peak_rss_kb = std::max(total.peak_rss_kb, cost.peak_rss_kb);
}

struct Work {
    std::string dir;  // scratch files of the children
    std::string out() const { return dir + "/stdout"; }
    std::string err() const { return dir + "/stderr"; }
};

// The "run WALL CPU" line that the program's and the floor's processes write,
// and the program's "window CPU"; line by line, so that a message of the run
// on standard error cannot hide them.
void read_inner_cost(RoundCost& total, const Work& work)
{
    std::istringstream report(read_text(work.err()));
    std::string line;
    while (std::getline(report, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "run")
            words >> total.run_wall >> total.run_cpu;
        else if (word == "window")
            words >> total.window_cpu;
    }
}

RoundCost run_program(const Work& work, const FolderPlan& plan, std::string* texts = nullptr)
{
    RoundCost total;
    const ChildCost cost = run_child({BENCH_PROGRAM, plan.folder.label.toStdString(), local(plan.folder.folder)},
                                     work.out(), work.err());
    require(cost, "the program's run on " + local(plan.folder.folder), work.err());
    add(total, cost);
    read_inner_cost(total, work);
    if (texts)
        *texts = program_texts(read_text(work.out()));
    return total;
}

// The command-line tool once for each image, its command line after `prefix`;
// `texts` as for run_contender.
RoundCost run_tool_per_image(const Work& work, const FolderPlan& plan, std::vector<std::string> prefix,
                             std::string* texts)
{
    RoundCost total;
    for (const std::string& image : plan.images) {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {"tesseract", image, "stdout", "-l", plan.folder.language.toStdString()});
        const ChildCost cost = run_child(argv, work.out(), work.err());
        require(cost, "tesseract on " + image, work.err());
        add(total, cost);
        if (texts)
            *texts += as_program_joins_pages(read_text(work.out()));
    }
    return total;
}

// The command-line tool once for each image on one thread, as the program runs
// the engine: what the second look is measured against, so that the engine's
// threads, which help the tool only on idle cores, count for neither.
RoundCost run_tool_on_one_thread(const Work& work, const FolderPlan& plan, std::string* texts = nullptr)
{
    return run_tool_per_image(work, plan, {"env", "OMP_THREAD_LIMIT=1"}, texts);
}

// `texts`, when given, receives what the program's run or the command-line tool
// once per image printed as the texts, each trimmed of trailing white space and
// followed by one line end, the pages of a multi-page file joined as the program
// joins them: both forms then compare equal when the texts are.
RoundCost run_contender(Contender contender, const Work& work, const FolderPlan& plan, std::string* texts = nullptr)
{
    const std::string language = plan.folder.language.toStdString();
    RoundCost total;
    switch (contender) {
    case program:
        return run_program(work, plan, texts);
    case per_image:
        return run_tool_per_image(work, plan, {}, texts);
    case batch: {
        const ChildCost cost = run_child({"tesseract", plan.list_file, "stdout", "-l", language}, work.out(), work.err());
        require(cost, "tesseract in batch mode", work.err());
        add(total, cost);
        return total;
    }
    case floor_loop: {
        std::vector<std::string> argv{BENCH_FLOOR, language};
        argv.insert(argv.end(), plan.images.begin(), plan.images.end());
        const ChildCost cost = run_child(argv, work.out(), work.err());
        require(cost, "the floor", work.err());
        add(total, cost);
        read_inner_cost(total, work);
        return total;
    }
    default:
        throw std::logic_error("no such contender");
    }
}

// The program's texts must be what the command-line tool prints for each image,
// trailing white space aside; otherwise it would be faster at something else.
void check_texts(const std::vector<std::string>& program_texts, const std::vector<std::string>& tool_texts,
                 int images)
{
    const bool same = program_texts == tool_texts;
    all_met = all_met && same;
    std::printf("  [%s] texts of the program equal to tesseract's for all %d images%s\n", same ? " met " : "NOT MET",
                images, same ? "" : " (they differ)");
}

void measure_corpus(const Corpus& corpus, int rounds, const Work& work, bool snippets)
{
    std::vector<FolderPlan> plans;
    int images = 0;
    std::string languages;
    for (const CorpusFolder& folder : corpus.folders) {
        FolderPlan plan{folder, listing(local(folder.folder)), work.dir + "/" + corpus.name.toStdString() + "-"
                                                                 + folder.language.toStdString() + ".list"};
        std::string list;
        for (const std::string& image : plan.images)
            list += image + "\n";
        FILE* file = std::fopen(plan.list_file.c_str(), "w");
        std::fputs(list.c_str(), file);
        std::fclose(file);
        images += int(plan.images.size());
        languages += (languages.empty() ? "" : ", ") + std::to_string(plan.images.size()) + " "
                     + folder.language.toStdString();
        plans.push_back(std::move(plan));
    }

    // The programs and the trained data once before the clock counts, so that the
    // first contender does not pay for the disk: the command-line tool on the
    // first image of each folder (the floor uses the same library and data), and
    // the program on a folder that does not exist.
    for (const FolderPlan& plan : plans) {
        FolderPlan first = plan;
        first.images.resize(1);
        run_contender(per_image, work, first);
        FolderPlan nothing = plan;
        nothing.folder.folder += QStringLiteral("/nothing-here");
        run_contender(program, work, nothing);
    }

    std::vector<std::vector<RoundCost>> costs(contender_count);
    std::vector<std::string> program_output(plans.size());
    std::vector<std::string> tool_output(plans.size());
    // Folder by folder, the contenders one after the other, so that the program
    // and each of the others meet the same load of the machine; the order turns
    // round from one folder to the next and flips from one round to the next, and
    // the program always stands next to the floor and the batch mode, which its
    // tightest budgets compare it with.
    const std::vector<Contender> order = {floor_loop, program, batch, per_image};
    for (int round = 0; round < rounds; ++round) {
        std::vector<RoundCost> totals(contender_count);
        for (std::size_t p = 0; p < plans.size(); ++p) {
            std::vector<Contender> turn = order;
            if ((round + int(p)) % 2 == 1)
                std::reverse(turn.begin(), turn.end());
            for (const Contender contender : turn) {
                std::string* texts = round > 0              ? nullptr
                                     : contender == program   ? &program_output[p]
                                     : contender == per_image ? &tool_output[p]
                                                              : nullptr;
                const RoundCost cost = run_contender(contender, work, plans[p], texts);
                RoundCost& total = totals[contender];
                total.wall += cost.wall;
                total.cpu += cost.cpu;
                total.run_wall += cost.run_wall;
                total.run_cpu += cost.run_cpu;
                total.peak_rss_kb = std::max(total.peak_rss_kb, cost.peak_rss_kb);
            }
        }
        for (int c = 0; c < contender_count; ++c)
            costs[c].push_back(totals[c]);
    }

    std::printf("\n%s: %d images (%s), %d rounds; medians, (min-max) over the rounds\n",
                corpus.name.toStdString().c_str(), images, languages.c_str(), rounds);
    // The program's run is transcribe_folder, timed inside its process: the window is
    // up before the user can press Run, so starting Qt is no part of any run. The
    // floor is timed likewise from its engine's start to its engine's end. The
    // command-line tool is timed as whole processes, which is what its user waits for.
    using Field = double (*)(const RoundCost&);
    struct Row {
        const char* name;
        int contender;
        Field wall, cpu;
    };
    const Field process_wall = [](const RoundCost& c) { return c.wall; };
    const Field process_cpu = [](const RoundCost& c) { return c.cpu; };
    const Field inner_wall = [](const RoundCost& c) { return c.run_wall; };
    const Field inner_cpu = [](const RoundCost& c) { return c.run_cpu; };
    const std::vector<Row> rows = {
        {"program: its run", program, inner_wall, inner_cpu},
        {"program: whole process", program, process_wall, process_cpu},
        {"tesseract once per image", per_image, process_wall, process_cpu},
        {"tesseract batch mode", batch, process_wall, process_cpu},
        {"floor: engine start to end", floor_loop, inner_wall, inner_cpu},
        {"floor: whole process", floor_loop, process_wall, process_cpu},
    };
    auto per_page = [&](const Row& row, Field field) {
        std::vector<double> values;
        for (const RoundCost& cost : costs[row.contender])
            values.push_back(field(cost) / images);
        return spread(values);
    };
    // Paired by round: the program against what ran next to it.
    auto ratio = [&](const Row& row, Field program_field, Field field) {
        std::vector<double> values;
        for (int round = 0; round < rounds; ++round)
            values.push_back(program_field(costs[program][round]) / field(costs[row.contender][round]));
        return spread(values);
    };
    std::printf("  %-28s %-26s %-26s %-5s %-20s %-20s\n", "", "wall s/page", "CPU s/page", "cores",
                "run/this, wall", "run/this, CPU");
    for (const Row& row : rows) {
        const Spread w = per_page(row, row.wall);
        const Spread u = per_page(row, row.cpu);
        const bool self = row.contender == program && row.wall == inner_wall;
        std::printf("  %-28s %-26s %-26s %-5s %-20s %-20s\n", row.name, shown(w, "%.4f").c_str(),
                    shown(u, "%.4f").c_str(), format("%.2f", u.median / w.median).c_str(),
                    self ? "" : shown(ratio(row, inner_wall, row.wall), "%.3f").c_str(),
                    self ? "" : shown(ratio(row, inner_cpu, row.cpu), "%.3f").c_str());
    }

    std::printf(" budgets, on the medians of the per-round ratios (run = the program's run):\n");
    const Spread to_loop = ratio(rows[2], inner_wall, process_wall);
    const Spread to_batch = ratio(rows[3], inner_wall, process_wall);
    const Spread cpu_to_batch = ratio(rows[3], inner_cpu, process_cpu);
    const Spread to_floor = ratio(rows[4], inner_wall, inner_wall);
    const double loop_limit = snippets ? 0.15 : 0.95;
    budget("run wall <= " + format("%.2f", loop_limit) + " x tesseract once per image", to_loop.median, loop_limit,
           format("%.3f", to_loop.median));
    budget("run wall <= 0.95 x tesseract batch mode", to_batch.median, 0.95, format("%.3f", to_batch.median));
    budget("run CPU <= 0.40 x tesseract batch mode", cpu_to_batch.median, 0.40, format("%.3f", cpu_to_batch.median));
    budget("run wall <= 1.05 x floor (engine start to end)", to_floor.median, 1.05, format("%.3f", to_floor.median));
    check_texts(program_output, tool_output, images);
}

// ---------------------------------------------------------------- pages held the wrong way

// What a second look at a weak page costs and brings: the program on pages
// held the wrong way, against the command-line tool on the same pages (what a
// user without the program gets) and on their upright originals (what a page
// read well costs), on one thread. The CER is over the folder's texts in
// listing order.
void measure_held(const QString& where, int rounds, const Work& work)
{
    std::printf("\nheld the wrong way: 4 pages a kind, %d rounds; CER (white space aside) against the drawn text; "
                "the run against tesseract once per image on one thread on the pages upright, medians\n", rounds);
    std::printf("  %-18s %-11s %-11s %-16s %-19s %-20s %-20s\n", "", "CER before", "CER after", "run CPU s/page",
                "upright CPU s/page", "run/upright, CPU", "run/upright, wall");
    std::vector<std::pair<std::string, double>> ratios_by_kind;
    for (const HeldKind& kind : draw_held_pages(where)) {
        const FolderPlan held{kind.held, listing(local(kind.held.folder)), ""};
        const FolderPlan upright{kind.upright, listing(local(kind.upright.folder)), ""};
        QString truth;
        for (const std::string& image : held.images)
            truth += kind.truths.at(QFileInfo(QString::fromStdString(image)).fileName()) + QLatin1Char('\n');
        std::vector<double> run_cpus, upright_cpus, cpu_ratios, wall_ratios;
        std::string program_output, tool_output;
        for (int round = 0; round < rounds; ++round) {
            const RoundCost run = run_program(work, held, round == 0 ? &program_output : nullptr);
            const RoundCost tool = run_tool_on_one_thread(work, upright);
            run_cpus.push_back(run.run_cpu / double(held.images.size()));
            upright_cpus.push_back(tool.cpu / double(upright.images.size()));
            cpu_ratios.push_back(run.run_cpu / tool.cpu);
            wall_ratios.push_back(run.run_wall / tool.wall);
        }
        run_tool_on_one_thread(work, held, &tool_output);
        const double before = character_error_rate(QString::fromStdString(tool_output), truth);
        const double after = character_error_rate(QString::fromStdString(program_output), truth);
        std::printf("  %-18s %-11.3f %-11.3f %-16.3f %-19.3f %-20s %-20s\n", kind.name.toStdString().c_str(), before,
                    after, spread(run_cpus).median, spread(upright_cpus).median,
                    shown(spread(cpu_ratios), "%.2f").c_str(), shown(spread(wall_ratios), "%.2f").c_str());
        ratios_by_kind.emplace_back(kind.name.toStdString(), spread(cpu_ratios).median);
    }
    std::printf(" budget, on the medians of the per-round CPU ratios:\n");
    const auto dearest = std::max_element(ratios_by_kind.begin(), ratios_by_kind.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    budget("a page the second look mends: run CPU <= 3 x the same page upright, every kind", dearest->second, 3.0,
           format("%.2f", dearest->second) + " at most (" + dearest->first + ")");
}

// ---------------------------------------------------------------- multi-page TIFF

// One file of many tiny pages, where what each page costs besides its
// recognition shows: the program's run against the command-line tool on the
// same file, at two sizes, so that a cost growing with the page's number shows too.
void measure_tiff(const QString& where, int rounds, const Work& work)
{
    std::printf("\nmulti-page TIFF: one file of N tiny pages (\"Page 0001\" ..., read as eng), %d rounds; medians\n",
                rounds);
    struct Size {
        int pages;
        FolderPlan plan;
        std::vector<double> run_walls, tool_walls, ratios;  // per page, per round
        std::string program_output, tool_output;
    };
    std::vector<Size> sizes;
    for (const int pages : {1000, 4000}) {
        const CorpusFolder folder = draw_multipage_tiff(where + QStringLiteral("/tiff%1").arg(pages), pages);
        sizes.push_back({pages, FolderPlan{folder, listing(local(folder.folder)), ""}, {}, {}, {}, {}, {}});
    }
    // Both sizes in every round, the contenders' order turning from round to
    // round, so that a machine that speeds up or slows down meanwhile touches
    // the two sizes alike.
    std::vector<double> growths;
    for (int round = 0; round < rounds; ++round) {
        for (Size& size : sizes) {
            const std::string& file = size.plan.images.front();
            const auto tool_run = [&] {
                const ChildCost tool = run_child({"tesseract", file, "stdout", "-l", "eng"}, work.out(), work.err());
                require(tool, "tesseract on " + file, work.err());
                if (round == 0)
                    size.tool_output = read_text(work.out());
                return tool.wall;
            };
            double tool_wall = 0;
            if (round % 2 == 1)
                tool_wall = tool_run();
            const RoundCost run = run_program(work, size.plan, round == 0 ? &size.program_output : nullptr);
            if (round % 2 == 0)
                tool_wall = tool_run();
            size.run_walls.push_back(run.run_wall / size.pages);
            size.tool_walls.push_back(tool_wall / size.pages);
            size.ratios.push_back(run.run_wall / tool_wall);
        }
        growths.push_back(sizes[1].run_walls.back() / sizes[0].run_walls.back());
    }
    for (const Size& size : sizes) {
        const Spread run = spread(size.run_walls);
        const Spread tool = spread(size.tool_walls);
        const Spread ratio = spread(size.ratios);
        std::printf("  N = %d: program %s ms/page, tesseract %s ms/page\n", size.pages,
                    shown({run.median * 1e3, run.low * 1e3, run.high * 1e3}, "%.2f").c_str(),
                    shown({tool.median * 1e3, tool.low * 1e3, tool.high * 1e3}, "%.2f").c_str());
        budget("run wall <= 1.20 x tesseract at " + std::to_string(size.pages) + " pages", ratio.median, 1.20,
               format("%.3f", ratio.median));
        const bool same = size.program_output == as_program_joins_pages(size.tool_output);
        all_met = all_met && same;
        std::printf("  [%s] texts of the program equal to tesseract's for all %d pages\n", same ? " met " : "NOT MET",
                    size.pages);
    }
    const Spread growth = spread(growths);
    budget("time per page at 4000 pages <= 1.20 x at 1000, paired by round", growth.median, 1.20,
           format("%.3f x", growth.median));
}

// ---------------------------------------------------------------- what the second look costs

struct AgainstTool {
    std::vector<double> cpu_ratios;  // per round, the run's CPU over the tool's
};

// The program's run on each folder of `cases` next to the command-line tool
// once per image on one thread, the order flipping from round to round; one
// line each, the ratios paired by round, then a line for all of them. Returns
// the per-round ratios case by case, then those of the sums.
std::vector<AgainstTool> measure_against_tool(const std::vector<CostCase>& cases, int rounds, const Work& work)
{
    std::printf("  %-46s %-10s %-10s %-22s %-22s\n", "", "run CPU s", "tool CPU s", "run/tool, CPU",
                "run/tool, wall");
    const auto line = [](const std::string& name, const std::vector<RoundCost>& runs, const std::vector<RoundCost>& tools,
                         AgainstTool& against) {
        std::vector<double> run_cpus, tool_cpus, wall_ratios;
        for (std::size_t round = 0; round < runs.size(); ++round) {
            run_cpus.push_back(runs[round].run_cpu);
            tool_cpus.push_back(tools[round].cpu);
            against.cpu_ratios.push_back(runs[round].run_cpu / tools[round].cpu);
            wall_ratios.push_back(runs[round].run_wall / tools[round].wall);
        }
        std::printf("  %-46s %-10.3f %-10.3f %-22s %-22s\n", name.c_str(), spread(run_cpus).median,
                    spread(tool_cpus).median, shown(spread(against.cpu_ratios), "%.3f").c_str(),
                    shown(spread(wall_ratios), "%.3f").c_str());
    };
    std::vector<AgainstTool> against(cases.size() + 1);
    std::vector<RoundCost> run_sums(static_cast<std::size_t>(rounds)), tool_sums(static_cast<std::size_t>(rounds));
    bool same = true;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const FolderPlan plan{cases[c].folder, listing(local(cases[c].folder.folder)), ""};
        std::vector<RoundCost> runs, tools;
        std::string program_output, tool_output;
        for (int round = 0; round < rounds; ++round) {
            const bool program_first = (round + int(c)) % 2 == 0;
            RoundCost tool;
            if (!program_first)
                tool = run_tool_on_one_thread(work, plan, round == 0 ? &tool_output : nullptr);
            const RoundCost run = run_program(work, plan, round == 0 ? &program_output : nullptr);
            if (program_first)
                tool = run_tool_on_one_thread(work, plan, round == 0 ? &tool_output : nullptr);
            runs.push_back(run);
            tools.push_back(tool);
            RoundCost& run_sum = run_sums[std::size_t(round)];
            run_sum.run_cpu += run.run_cpu;
            run_sum.run_wall += run.run_wall;
            RoundCost& tool_sum = tool_sums[std::size_t(round)];
            tool_sum.cpu += tool.cpu;
            tool_sum.wall += tool.wall;
        }
        same = same && program_output == tool_output;
        line(cases[c].name.toStdString(), runs, tools, against[c]);
    }
    line("all of them", run_sums, tool_sums, against.back());
    all_met = all_met && same;
    std::printf("  [%s] texts of the program equal to tesseract's for all %zu%s\n", same ? " met " : "NOT MET",
                cases.size(), same ? "" : " (they differ)");
    return against;
}

// Where the second look cannot help it must cost nothing: upright legible
// pages, with dark areas that are no uneven light among them, and pages
// without text. Judged by CPU time, which the other work of a shared machine
// does not stretch as it does wall time; both run on one thread, so that on
// idle cores the two are the same.
void measure_second_look(const QString& where, int rounds, const Work& work)
{
    std::printf("\nthe second look where it cannot help: the run against tesseract once per image on one thread "
                "(OMP_THREAD_LIMIT=1), %d rounds; medians, (min-max) of the per-round ratios\n", rounds);
    std::printf(" upright legible pages, one a folder:\n");
    const std::vector<CostCase> legible = draw_legible_pages(where + QStringLiteral("/legible"));
    const std::vector<AgainstTool> on_legible = measure_against_tool(legible, rounds, work);
    std::printf(" pages without text:\n");
    const std::vector<CostCase> without_text = draw_pages_without_text(where + QStringLiteral("/without-text"));
    const std::vector<AgainstTool> on_without_text = measure_against_tool(without_text, rounds, work);

    std::printf(" budgets, on the medians of the per-round CPU ratios:\n");
    const double legible_total = spread(on_legible.back().cpu_ratios).median;
    budget("upright legible pages in total: run <= 1.03 x tool", legible_total, 1.03, format("%.3f", legible_total));
    std::size_t dearest = 0;
    for (std::size_t c = 0; c < legible.size(); ++c)
        if (spread(on_legible[c].cpu_ratios).median > spread(on_legible[dearest].cpu_ratios).median)
            dearest = c;
    const double dearest_ratio = spread(on_legible[dearest].cpu_ratios).median;
    budget("every upright legible page: run <= 1.10 x tool", dearest_ratio, 1.10,
           format("%.3f", dearest_ratio) + " at most (" + legible[dearest].name.toStdString() + ")");
    for (std::size_t c = 0; c < without_text.size(); ++c) {
        const double ratio = spread(on_without_text[c].cpu_ratios).median;
        budget(without_text[c].name.toStdString() + ": run <= 1.15 x tool", ratio, 1.15, format("%.3f", ratio));
    }
}

// ---------------------------------------------------------------- real scans and photos

// What a page may cost beside the tool: 3 times the tool's CPU, and on pages
// the tool reads in a moment at least its time and 0.3 s more, for what any
// look at a page costs besides the engine (measured: starting Qt and the
// window, which is left out, takes 0.05 s; an empty run, 0.004 s).
double page_limit(double tool_cpu)
{
    return std::max(3.0 * tool_cpu, tool_cpu + 0.3);
}

// Where the run's text and the tool's differ, line by line, for judging by
// eye: the lines of each that the other lacks ("-" the tool's, "+" the
// run's), in their order, with the number of lines the two share between them
// (their longest common subsequence), at most `most` lines of at most 110
// characters each. Empty lines are left out of both: the engine's paragraphs
// are no reading.
std::vector<std::string> differing_lines(const QString& tool, const QString& run, std::size_t most)
{
    const auto lines_of = [](const QString& text) {
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
        return lines;
    };
    const QStringList a = lines_of(tool), b = lines_of(run);
    const std::size_t n = std::size_t(a.size()), m = std::size_t(b.size());
    // common[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = a[qsizetype(i)] == b[qsizetype(j)] ? common[i + 1][j + 1] + 1
                                                              : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> shown_lines;
    std::size_t differing = 0, same = 0;
    const auto flush_same = [&] {
        if (same > 0 && differing < most)
            shown_lines.push_back("  [" + std::to_string(same) + (same == 1 ? " line" : " lines") + " the same]");
        same = 0;
    };
    const auto differ = [&](const char* mark, const QString& line) {
        flush_same();
        if (differing++ < most)
            shown_lines.push_back(mark + (line.size() > 110 ? line.left(110) + QStringLiteral("...") : line).toStdString());
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[qsizetype(i)] == b[qsizetype(j)]) {
            ++same;
            ++i;
            ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            differ("- ", a[qsizetype(i++)]);
        } else {
            differ("+ ", b[qsizetype(j++)]);
        }
    }
    if (differing > most)
        shown_lines.push_back("  [and " + std::to_string(differing - most) + " more lines that differ]");
    else
        flush_same();
    if (differing == 0)
        shown_lines.push_back("  [the texts differ in white space only]");
    return shown_lines;
}

struct RealResult {
    std::string source;  // the folder's name
    const RealPage* page = nullptr;
    std::vector<double> run_cpus, tool_cpus, ratios;  // by round
    std::vector<double> window_cpus;                  // by round: the program's start, left out of its CPU
    QString run_text, tool_text;                      // trailing white space aside
    bool changed = false;
    std::optional<double> run_cer, tool_cer;
    // Where there is a ground truth: the lowest CER of the tool's reading and
    // of the simple ways', and the way that gave it ("the tool" where none
    // reads better).
    std::optional<double> best_cer;
    std::string best_way;
    WordCount run_words, tool_words;
    // The highest peak resident size over the rounds: the run's largest
    // process (the window, or its recognition process), and the tool's.
    long run_peak_kb = 0, tool_peak_kb = 0;
    long page_copy_kb = 0;  // a copy of the page at 32 bits a pixel, the largest a second look makes

    double run_cpu() const { return spread(run_cpus).median; }
    double tool_cpu() const { return spread(tool_cpus).median; }
    double ratio() const { return spread(ratios).median; }
    bool over_limit() const { return run_cpu() > page_limit(tool_cpu()); }
};

const char* verdict(double run, double tool, bool higher_is_better)
{
    if (run == tool)
        return "the same";
    return (run > tool) == higher_is_better ? "better" : "worse";
}

// The run's CPU over the tool's, summed over `results` round by round, then the median.
Spread total_ratio(const std::vector<const RealResult*>& results, int rounds)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double run = 0, tool = 0;
        for (const RealResult* result : results) {
            run += result->run_cpus[std::size_t(round)];
            tool += result->tool_cpus[std::size_t(round)];
        }
        ratios.push_back(tool > 0 ? run / tool : 0);
    }
    return spread(ratios);
}

void write_real_table(const std::string& path, const std::vector<RealResult>& results)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    std::fputs("source\tfile\tlanguage\trun_cpu_s\ttool_cpu_s\trun_per_tool\tlimit_s\tchanged\trun_cer\ttool_cer\t"
               "run_known_words\trun_words\ttool_known_words\ttool_words\tbest_way\tbest_cer\n",
               file);
    const auto cer = [](const std::optional<double>& value) { return value ? format("%.4f", *value) : std::string(); };
    for (const RealResult& r : results)
        std::fprintf(file, "%s\t%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%s\t%s\n", r.source.c_str(),
                     r.page->name.toStdString().c_str(), r.page->folder.language.toStdString().c_str(), r.run_cpu(),
                     r.tool_cpu(), r.ratio(), page_limit(r.tool_cpu()), r.changed ? 1 : 0, cer(r.run_cer).c_str(),
                     cer(r.tool_cer).c_str(), r.run_words.known, r.run_words.all, r.tool_words.known,
                     r.tool_words.all, r.best_way.c_str(), cer(r.best_cer).c_str());
    std::fclose(file);
}

// The width of a column of the pages' names: the longest, and at least as wide as the other tables'.
int name_width(const std::vector<RealResult>& results)
{
    std::size_t width = 34;
    for (const RealResult& r : results)
        width = std::max(width, r.page->name.toStdString().size());
    return int(width);
}

struct RealOptions {
    std::vector<QString> sources;
    std::set<QString> only_pages;  // all where empty
    std::string table_path;        // none where empty
    int jobs = 1;                  // threads for the simple ways
    int repeat = 0;                // more runs of each changed page beside a load
};

// The simple ways of every page with a ground truth, read after the rounds so
// that they disturb no measurement: each page's best CER and its way.
void find_best_ways(std::vector<RealResult>& results, int jobs)
{
    std::vector<RealResult*> judged;
    std::vector<WayPage> pages;
    for (RealResult& r : results)
        if (r.page->truth) {
            judged.push_back(&r);
            pages.push_back({local(r.page->folder.folder + QLatin1Char('/') + r.page->name),
                             r.page->folder.language.toStdString()});
        }
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = own_cpu_seconds();
    const auto texts = read_in_simple_ways(pages, jobs);
    // CPU over wall no more than the threads: each engine held to one.
    std::printf("  the %zu pages with a ground truth read in %zu simple ways on %d threads: %.1f s, %.1f s of CPU\n",
                pages.size(), simple_ways().size(), jobs,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                own_cpu_seconds() - cpu_start);
    for (std::size_t p = 0; p < judged.size(); ++p) {
        RealResult& r = *judged[p];
        r.best_cer = r.tool_cer;
        r.best_way = "the tool";
        for (std::size_t w = 0; w < simple_ways().size(); ++w) {
            if (!texts[p][w])
                continue;
            const double cer = character_error_rate(*texts[p][w], *r.page->truth);
            if (cer < *r.best_cer) {
                r.best_cer = cer;
                r.best_way = simple_ways()[w].name;
            }
        }
    }
}

struct RowShares {
    bool met = true;    // the run takes half of the gain or more in every row of ten pages or more
    std::string shown;  // each such row's share
};

// The pages with a ground truth grouped by the row of the language box they
// are read with, each row's mean CERs and the share of the best way's gain
// that the run takes.
RowShares compare_by_language_row(const std::vector<const RealResult*>& with_truth)
{
    std::map<QString, std::vector<const RealResult*>> rows;
    for (const RealResult* r : with_truth)
        rows[r->page->folder.label].push_back(r);
    std::printf("  by the row of the language box: mean CER, and the share of the best way's gain over the tool "
                "that the run takes, (tool - run) / (tool - best)\n  %-34s %-6s %-8s %-8s %-8s %s\n",
                "", "pages", "tool", "run", "best", "share");
    RowShares shares;
    for (const auto& [label, pages] : rows) {
        double tool = 0, run = 0, best = 0;
        for (const RealResult* r : pages) {
            tool += *r->tool_cer / double(pages.size());
            run += *r->run_cer / double(pages.size());
            best += *r->best_cer / double(pages.size());
        }
        const bool gain = tool - best > 1e-9;
        const double share = gain ? (tool - run) / (tool - best) : 0;
        const std::string name = label.section(QStringLiteral(" / "), -1).toStdString();
        std::printf("  %-34s %-6zu %-8.3f %-8.3f %-8.3f %s\n", name.c_str(), pages.size(), tool, run, best,
                    gain ? format("%.2f", share).c_str() : "- (no gain)");
        if (pages.size() < 10)
            continue;
        shares.met = shares.met && (!gain || share >= 0.5);
        shares.shown += (shares.shown.empty() ? "" : ", ") + name + " "
                        + (gain ? format("%.2f", share) : std::string("no gain")) + " (" + std::to_string(pages.size())
                        + " pages)";
    }
    if (shares.shown.empty())
        shares.shown = "no row of ten pages";
    return shares;
}

// Each page whose text the run changed, run `repeat` times more while every
// core of this process is kept busy: a page's text must not depend on the
// load. The names of those whose text ever differs from the first round's.
std::vector<std::string> pages_unsteady_under_load(const std::vector<RealResult>& results, int repeat,
                                                   const Work& work)
{
    const int busy = core_count();
    std::printf("\n  the pages whose text the run changed, run %d times more, each beside %d busy threads on the same "
                "cores, against the first round's text:\n", repeat, busy);
    const CpuLoad load(busy);
    std::vector<std::string> unsteady;
    const int width = name_width(results);
    for (const RealResult& r : results) {
        if (!r.changed)
            continue;
        int differing = 0;
        for (int k = 0; k < repeat; ++k) {
            std::string output;
            run_program(work, {r.page->folder, listing(local(r.page->folder.folder)), ""}, &output);
            differing += QString::fromStdString(trimmed(output)) != r.run_text;
        }
        std::printf("  %-*s %s\n", width, r.page->name.toStdString().c_str(),
                    differing == 0 ? ("the same in all " + std::to_string(repeat)).c_str()
                                   : ("DIFFERS in " + std::to_string(differing) + " of " + std::to_string(repeat)).c_str());
        if (differing > 0)
            unsteady.push_back(r.page->name.toStdString());
    }
    return unsteady;
}

// The pages of each row of the language box read as one folder in one run,
// as a user reads a folder of scans: what a run holds must not grow with the
// pages it has read, beyond the largest that any of them takes alone.
struct OneRun {
    QString row;  // the language box's text
    std::size_t pages = 0;
    long peak_kb = 0;
    const RealResult* largest = nullptr;  // the page of the highest peak alone
    bool same_texts = false;              // each page's text as it read alone
};

std::vector<OneRun> read_rows_in_one_run(const std::vector<RealResult>& results, const QString& where, const Work& work)
{
    std::map<QString, std::vector<const RealResult*>> rows;
    for (const RealResult& r : results)
        rows[r.page->folder.label].push_back(&r);
    std::vector<OneRun> runs;
    for (const auto& [label, pages] : rows) {
        // Numbered, since folders of different sources may hold the same name.
        CorpusFolder folder = pages.front()->page->folder;
        folder.folder = where + QStringLiteral("/%1").arg(runs.size());
        QDir().mkpath(folder.folder);
        std::map<std::string, const RealResult*> copies;
        OneRun run{label, pages.size(), 0, nullptr, false};
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const RealPage& page = *pages[p]->page;
            const QString copy = folder.folder + QStringLiteral("/%1-").arg(p) + page.name;
            if (!QFile::copy(page.folder.folder + QLatin1Char('/') + page.name, copy))
                throw std::runtime_error("cannot copy " + local(page.name) + " into " + local(folder.folder));
            copies[local(copy)] = pages[p];
            if (!run.largest || pages[p]->run_peak_kb > run.largest->run_peak_kb)
                run.largest = pages[p];
        }
        // The texts in the order the run takes the entries.
        const std::vector<std::string> images = listing(local(folder.folder));
        std::string expected;
        for (const std::string& image : images)
            expected += copies.at(image)->run_text.toStdString() + "\n";
        std::string texts;
        run.peak_kb = run_program(work, {folder, images, ""}, &texts).peak_rss_kb;
        run.same_texts = texts == expected;
        runs.push_back(run);
    }
    return runs;
}

// Real scans and photos, each alone in a folder: the program's run against the
// command-line tool once per image on one thread, the order flipping from
// round to round, judged by CPU time as the kernel counts it for each process
// and the children it reaped (wait4), the program's less the start of Qt and
// its window, which comes before any run. Where the run's text differs from
// the tool's, which is better: by the ground truth where there is one, and by
// the words the engine's dictionary knows; where there is a ground truth, the
// best of the simple ways beside them.
void measure_real(const RealOptions& options, const QString& where, int rounds, const Work& work)
{
    const std::vector<QString>& sources = options.sources;
    std::vector<std::vector<RealPage>> corpora;
    for (std::size_t s = 0; s < sources.size(); ++s)
        corpora.push_back(real_pages(sources[s], where + QStringLiteral("/%1").arg(s)));
    std::vector<RealResult> results;
    for (std::size_t s = 0; s < sources.size(); ++s)
        for (const RealPage& page : corpora[s])
            if (options.only_pages.empty() || options.only_pages.count(page.name) != 0) {
                RealResult result;
                result.source = QFileInfo(sources[s]).fileName().toStdString();
                result.page = &page;
                results.push_back(std::move(result));
            }
    if (results.empty())
        throw std::runtime_error("no real page of those named by --page");
    std::printf("\nreal scans and photos, each alone in a folder: the run against tesseract once per image on one "
                "thread (OMP_THREAD_LIMIT=1), %d rounds; CPU s of each process and its children, the program's less "
                "the start of Qt and the window; medians, (min-max) of the per-round ratios\n",
                rounds);

    // The programs and each language's trained data once before the clock counts.
    std::set<QString> warmed;
    for (const RealResult& result : results) {
        const CorpusFolder& folder = result.page->folder;
        if (!warmed.insert(folder.language).second)
            continue;
        run_tool_on_one_thread(work, {folder, listing(local(folder.folder)), ""});
        CorpusFolder nothing = folder;
        nothing.folder += QStringLiteral("/nothing-here");
        run_program(work, {nothing, {}, ""});
    }

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t p = 0; p < results.size(); ++p) {
            RealResult& result = results[p];
            const FolderPlan plan{result.page->folder, listing(local(result.page->folder.folder)), ""};
            std::string program_output, tool_output;
            const bool first_round = round == 0;
            const bool program_first = (round + int(p)) % 2 == 0;
            RoundCost tool;
            if (!program_first)
                tool = run_tool_on_one_thread(work, plan, first_round ? &tool_output : nullptr);
            const RoundCost run = run_program(work, plan, first_round ? &program_output : nullptr);
            if (program_first)
                tool = run_tool_on_one_thread(work, plan, first_round ? &tool_output : nullptr);
            const double run_cpu = run.cpu - run.window_cpu;
            result.run_cpus.push_back(run_cpu);
            result.window_cpus.push_back(run.window_cpu);
            result.tool_cpus.push_back(tool.cpu);
            result.ratios.push_back(run_cpu / tool.cpu);
            result.run_peak_kb = std::max(result.run_peak_kb, run.peak_rss_kb);
            result.tool_peak_kb = std::max(result.tool_peak_kb, tool.peak_rss_kb);
            if (first_round) {
                result.run_text = QString::fromStdString(trimmed(program_output));
                result.tool_text = QString::fromStdString(trimmed(tool_output));
            }
        }
    }

    const std::vector<OneRun> one_runs = read_rows_in_one_run(results, where + QStringLiteral("/one-run"), work);

    DictionaryWords dictionary;
    for (RealResult& result : results) {
        l_int32 width = 0, height = 0;
        const std::string image = local(result.page->folder.folder) + "/" + result.page->name.toStdString();
        if (pixReadHeader(image.c_str(), nullptr, &width, &height, nullptr, nullptr, nullptr) == 0)
            result.page_copy_kb = long(std::int64_t(width) * height * 4 / 1024);
        result.changed = result.run_text != result.tool_text;
        if (result.page->truth) {
            result.run_cer = character_error_rate(result.run_text, *result.page->truth);
            result.tool_cer = character_error_rate(result.tool_text, *result.page->truth);
        }
        result.run_words = dictionary.count(result.run_text, result.page->folder.language);
        result.tool_words = result.changed ? dictionary.count(result.tool_text, result.page->folder.language)
                                           : result.run_words;
    }

    std::string source;
    for (const RealResult& r : results) {
        if (r.source != source) {
            source = r.source;
            std::printf("  %s:\n  %-34s %-10s %-10s %-22s %s\n", source.c_str(), "", "run CPU s", "tool CPU s",
                        "run/tool, CPU", "text");
        }
        std::printf("  %-34s %-10.3f %-10.3f %-22s %s%s\n", r.page->name.toStdString().c_str(), r.run_cpu(),
                    r.tool_cpu(), shown(spread(r.ratios), "%.2f").c_str(), r.changed ? "CHANGED" : "same",
                    r.over_limit() ? "  (over its limit)" : "");
    }

    std::vector<const RealResult*> unchanged, all, with_truth;
    for (const RealResult& r : results) {
        all.push_back(&r);
        if (!r.changed)
            unchanged.push_back(&r);
        if (r.page->truth)
            with_truth.push_back(&r);
    }
    const auto total_line = [&](const char* what, const std::vector<const RealResult*>& pages) {
        double run = 0, tool = 0;
        for (const RealResult* r : pages) {
            run += r->run_cpu();
            tool += r->tool_cpu();
        }
        const Spread ratio = total_ratio(pages, rounds);
        std::printf("  %-34s %-10.3f %-10.3f %-22s %zu pages\n", what, run, tool, shown(ratio, "%.3f").c_str(),
                    pages.size());
        return ratio.median;
    };
    std::printf("  totals (sums of the medians; the ratio summed round by round):\n");
    const double unchanged_ratio = total_line("pages left as the tool reads them", unchanged);
    total_line("all pages", all);
    double window = 0;
    for (const RealResult& r : results)
        window += spread(r.window_cpus).median;
    std::printf("  left out of the run's CPU: starting Qt and the window, %.3f s over the %zu pages\n", window,
                results.size());

    RowShares shares;
    if (!with_truth.empty()) {
        find_best_ways(results, options.jobs);
        const int width = name_width(results);
        std::printf("  pages with a ground truth: CER (white space aside); best: the lowest of the tool's and the "
                    "simple ways', and its way\n  %-*s %-8s %-8s %-8s %-10s\n", width, "", "tool", "run", "best", "way");
        std::map<std::string, int> wins;
        for (const RealResult* r : with_truth) {
            std::printf("  %-*s %-8.3f %-8.3f %-8.3f %-10s%s\n", width, r->page->name.toStdString().c_str(), *r->tool_cer,
                        *r->run_cer, *r->best_cer, r->best_way.c_str(), r->changed ? "  changed" : "");
            ++wins[r->best_way];
        }
        std::vector<std::pair<std::string, int>> by_wins(wins.begin(), wins.end());
        std::stable_sort(by_wins.begin(), by_wins.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string won;
        for (const auto& [way, count] : by_wins)
            won += (won.empty() ? "" : ", ") + way + " " + std::to_string(count);
        std::printf("  the best, by pages: %s\n", won.c_str());
        shares = compare_by_language_row(with_truth);
    }

    int better = 0, worse = 0, same = 0;
    std::printf("  pages whose text the run changed: %zu\n", results.size() - unchanged.size());
    for (const RealResult& r : results) {
        if (!r.changed)
            continue;
        const char* by_words = verdict(r.run_words.known, r.tool_words.known, true);
        better += std::strcmp(by_words, "better") == 0;
        worse += std::strcmp(by_words, "worse") == 0;
        same += std::strcmp(by_words, "the same") == 0;
        std::printf("\n  %s (%s, %s):", r.page->name.toStdString().c_str(), r.source.c_str(),
                    r.page->kind.isEmpty() ? r.page->folder.language.toStdString().c_str()
                                           : r.page->kind.toStdString().c_str());
        if (r.run_cer)
            std::printf(" %s by ground truth (CER %.3f, the tool's %.3f);", verdict(*r.run_cer, *r.tool_cer, false),
                        *r.run_cer, *r.tool_cer);
        std::printf(" %s by dictionary words (%d of %d words, the tool's %d of %d)\n", by_words, r.run_words.known,
                    r.run_words.all, r.tool_words.known, r.tool_words.all);
        for (const std::string& line : differing_lines(r.tool_text, r.run_text, 24))
            std::printf("    %s\n", line.c_str());
    }
    const std::vector<std::string> unsteady =
        options.repeat > 0 ? pages_unsteady_under_load(results, options.repeat, work) : std::vector<std::string>();

    std::printf("\n budgets, on the medians over the rounds:\n");
    budget("pages whose text the run leaves as the tool reads it, in total: run <= 1.05 x tool", unchanged_ratio, 1.05,
           format("%.3f", unchanged_ratio) + " over " + std::to_string(unchanged.size()) + " pages");
    std::vector<const RealResult*> over;
    for (const RealResult& r : results)
        if (r.over_limit())
            over.push_back(&r);
    std::sort(over.begin(), over.end(), [](const RealResult* a, const RealResult* b) { return a->ratio() > b->ratio(); });
    std::string over_names;
    for (std::size_t o = 0; o < over.size() && o < 12; ++o)
        over_names += (o ? ", " : ": ") + over[o]->page->name.toStdString() + " " + format("%.2f", over[o]->ratio());
    if (over.size() > 12)
        over_names += ", ...";
    budget("every page: run <= 3 x tool, or tool + 0.3 s where that is more", double(over.size()), 0,
           std::to_string(over.size()) + " of " + std::to_string(results.size()) + " pages over" + over_names);
    std::size_t worse_by_truth = 0;
    std::string worse_names;
    for (const RealResult* r : with_truth)
        if (*r->run_cer > *r->tool_cer + 0.002) {
            ++worse_by_truth;
            worse_names += (worse_names.empty() ? ": " : ", ") + r->page->name.toStdString() + " "
                           + format("%.3f", *r->run_cer) + " against " + format("%.3f", *r->tool_cer);
        }
    if (!with_truth.empty())
        budget_line("mean CER: the run takes at least half of the best simple way's gain over the tool, per language "
                    "row of ten pages or more",
                    shares.met, shares.shown);
    budget("no page with a ground truth read worse than the tool (CER + 0.002)", double(worse_by_truth), 0,
           std::to_string(worse_by_truth) + " of " + std::to_string(with_truth.size()) + " worse" + worse_names);
    // A page's peak as the tool's on it and one working copy of the page,
    // with 16 MB for the window's own start.
    std::vector<const RealResult*> heavy;
    const RealResult* largest_run = nullptr;
    const RealResult* largest_tool = nullptr;
    for (const RealResult& r : results) {
        if (r.run_peak_kb > r.tool_peak_kb + r.page_copy_kb + 16 * 1024)
            heavy.push_back(&r);
        if (!largest_run || r.run_peak_kb > largest_run->run_peak_kb)
            largest_run = &r;
        if (!largest_tool || r.tool_peak_kb > largest_tool->tool_peak_kb)
            largest_tool = &r;
    }
    std::sort(heavy.begin(), heavy.end(), [](const RealResult* a, const RealResult* b) {
        return a->run_peak_kb - a->tool_peak_kb > b->run_peak_kb - b->tool_peak_kb;
    });
    std::string heavy_names;
    for (std::size_t h = 0; h < heavy.size() && h < 12; ++h)
        heavy_names += (h ? ", " : ": ") + heavy[h]->page->name.toStdString()
                       + format(" %.0f MB", heavy[h]->run_peak_kb / 1024.0)
                       + format(" against %.0f", heavy[h]->tool_peak_kb / 1024.0);
    if (largest_run && largest_tool)
        std::printf("  peak memory, each page alone: the run's at most %.1f MB (%s), the tool's at most %.1f MB (%s)\n",
                    largest_run->run_peak_kb / 1024.0, largest_run->page->name.toStdString().c_str(),
                    largest_tool->tool_peak_kb / 1024.0, largest_tool->page->name.toStdString().c_str());
    budget("every page's peak memory: run <= tool + a 32-bit copy of the page + 16 MB", double(heavy.size()), 0,
           std::to_string(heavy.size()) + " of " + std::to_string(results.size()) + " pages over" + heavy_names);
    std::printf("  peak memory, each row's pages read in one folder by one run, against the largest peak of its pages "
                "alone and the tool's on that page:\n");
    std::string over_rows, differing_rows;
    for (const OneRun& run : one_runs) {
        const std::string row = run.row.section(QStringLiteral(" / "), -1).toStdString();
        std::printf("  %-34s %4zu page%s: %.1f MB, alone at most %.1f MB (%s), the tool %.1f MB%s\n", row.c_str(),
                    run.pages, run.pages == 1 ? "" : "s", run.peak_kb / 1024.0, run.largest->run_peak_kb / 1024.0,
                    run.largest->page->name.toStdString().c_str(), run.largest->tool_peak_kb / 1024.0,
                    run.same_texts ? "" : ", texts NOT as alone");
        if (run.peak_kb > run.largest->run_peak_kb)
            over_rows += (over_rows.empty() ? ": " : ", ") + row + format(" %.1f MB", run.peak_kb / 1024.0)
                         + format(" against %.1f", run.largest->run_peak_kb / 1024.0);
        if (!run.same_texts)
            differing_rows += (differing_rows.empty() ? ": " : ", ") + row;
    }
    const std::size_t over_count = std::count_if(one_runs.begin(), one_runs.end(), [](const OneRun& run) {
        return run.peak_kb > run.largest->run_peak_kb;
    });
    budget("a run's peak memory within the largest of its pages' alone, every row read as one folder",
           double(over_count), 0, std::to_string(over_count) + " of " + std::to_string(one_runs.size()) + " rows over" + over_rows);
    const std::size_t differing = std::count_if(one_runs.begin(), one_runs.end(), [](const OneRun& run) { return !run.same_texts; });
    budget("the texts of a row read in one run as each page's alone", double(differing), 0,
           std::to_string(differing) + " of " + std::to_string(one_runs.size()) + " rows differ" + differing_rows);
    if (options.repeat > 0) {
        std::string names;
        for (const std::string& name : unsteady)
            names += (names.empty() ? ": " : ", ") + name;
        budget("the text of a changed page the same in " + std::to_string(options.repeat) + " more runs beside a load",
               double(unsteady.size()), 0,
               std::to_string(unsteady.size()) + " of " + std::to_string(results.size() - unchanged.size())
                   + " differ" + names);
    }
    std::printf("  changed pages by dictionary words: %d better, %d worse, %d the same\n", better, worse, same);

    if (!options.table_path.empty()) {
        write_real_table(options.table_path, results);
        std::printf("  one line a page in %s\n", options.table_path.c_str());
    }
}

// ---------------------------------------------------------------- memory

void measure_memory(const QString& where, const Work& work, int rounds)
{
    std::printf("\nmemory: the program's peak resident set over N snippets (Japanese and English, read as jpn+eng)\n");
    std::map<int, std::vector<double>> peaks;
    std::map<int, std::size_t> text_bytes;
    std::map<int, FolderPlan> plans;
    for (const int n : {10, 200}) {
        const CorpusFolder folder = draw_many_snippets(where + QStringLiteral("/n%1").arg(n), n);
        plans[n] = FolderPlan{folder, listing(local(folder.folder)), ""};
    }
    for (int round = 0; round < rounds; ++round) {
        for (const int n : {10, 200}) {
            std::string texts;
            const RoundCost cost = run_program(work, plans[n], &texts);
            peaks[n].push_back(double(cost.peak_rss_kb));
            text_bytes[n] = texts.size();
        }
    }
    const Spread at10 = spread(peaks[10]);
    const Spread at200 = spread(peaks[200]);
    std::printf("  N = 10:  %s MB\n", shown({at10.median / 1024, at10.low / 1024, at10.high / 1024}, "%.1f").c_str());
    std::printf("  N = 200: %s MB\n", shown({at200.median / 1024, at200.low / 1024, at200.high / 1024}, "%.1f").c_str());
    // The texts themselves stay in the result area as UTF-16, which takes at most
    // two bytes for each byte of their UTF-8: twice their UTF-8 size is allowed.
    const double texts_mb = 2.0 * double(text_bytes[200] - text_bytes[10]) / (1024 * 1024);
    const double growth = (at200.median - at10.median) / 1024;
    std::printf(" budget:\n");
    budget("peak at N = 200 within 10 MB of N = 10, texts (" + format("%.2f", texts_mb) + " MB) aside",
           growth - texts_mb, 10.0, format("%+.1f MB", growth));
}

// What a file costs beyond its image: a PNG of a few kB, alone and followed by
// 2000 MB of zeros, read by the program's run (its window, and the process it
// reads the entries in) and by the command-line tool on one thread. Run under
// GNU time for the peak: a child of this process, grown by the drawing, would
// count this process's memory from before its exec.
void measure_padded_png(const QString& where, const Work& work)
{
    constexpr qint64 padding = qint64(2000) << 20;
    const auto [alone, padded] = draw_padded_png(where + QStringLiteral("/alone"), where + QStringLiteral("/padded"), padding);
    const std::string file = local(alone.folder) + "/page.png";
    std::printf("\nmemory: a PNG of %.1f kB (one English line), alone and followed by %lld MB of zeros; peak resident set\n",
                double(QFileInfo(QString::fromStdString(file)).size()) / 1024, padding >> 20);
    const std::string peak_file = work.dir + "/peak";
    const auto peak_mb = [&](std::vector<std::string> argv, const std::string& what, std::string* output) {
        argv.insert(argv.begin(), {"time", "-f", "%M", "-o", peak_file});
        const ChildCost cost = run_child(argv, work.out(), work.err());
        require(cost, what, work.err());
        *output = read_text(work.out());
        return double(std::stol("0" + trimmed(read_text(peak_file)))) / 1024;
    };
    struct Peaks {
        double alone = 0, padded = 0;
    };
    Peaks program_peaks, tool_peaks;
    std::vector<std::string> texts;
    for (const CorpusFolder* folder : {&alone, &padded}) {
        const std::string image = local(folder->folder) + "/page.png";
        std::string output;
        const double program_mb = peak_mb({BENCH_PROGRAM, folder->label.toStdString(), local(folder->folder)},
                                          "the program's run on " + image, &output);
        texts.push_back(trimmed(program_texts(output)));
        const double tool_mb = peak_mb({"env", "OMP_THREAD_LIMIT=1", "tesseract", image, "stdout", "-l", "eng"},
                                       "tesseract on " + image, &output);
        texts.push_back(trimmed(as_program_joins_pages(output)));
        (folder == &alone ? program_peaks.alone : program_peaks.padded) = program_mb;
        (folder == &alone ? tool_peaks.alone : tool_peaks.padded) = tool_mb;
    }
    std::printf("  %-34s %-10s %-10s %s\n", "", "alone", "padded", "the padding");
    std::printf("  %-34s %-10s %-10s %+.1f MB\n", "program: the run with its window", format("%.1f MB", program_peaks.alone).c_str(),
                format("%.1f MB", program_peaks.padded).c_str(), program_peaks.padded - program_peaks.alone);
    std::printf("  %-34s %-10s %-10s %+.1f MB\n", "tesseract on one thread", format("%.1f MB", tool_peaks.alone).c_str(),
                format("%.1f MB", tool_peaks.padded).c_str(), tool_peaks.padded - tool_peaks.alone);
    std::printf(" budget:\n");
    const double beyond_tool = (program_peaks.padded - program_peaks.alone) - (tool_peaks.padded - tool_peaks.alone);
    budget("the padding costs the program within 10 MB of what it costs the tool", beyond_tool, 10.0,
           format("%+.1f MB", beyond_tool));
    const bool same = texts[0] == texts[1] && texts[2] == texts[3];
    all_met = all_met && same;
    std::printf("  [%s] texts of the program equal to tesseract's, alone and padded\n", same ? " met " : "NOT MET");
}

// ---------------------------------------------------------------- appending

void measure_append(const Work& work)
{
    std::printf("\nappending to the result area: a 2 KB text, medians over 7 fresh windows\n");
    const ChildCost cost = run_child({BENCH_APPEND, "7"}, work.out(), work.err());
    require(cost, "the append measurement", work.err());
    std::istringstream report(read_text(work.out()));
    std::map<std::string, double> figures;
    std::string name;
    double value = 0;
    while (report >> name >> value)
        figures[name] = value;
    const double tenth = figures["append10"];
    const double thousandth = figures["append1000"];
    std::printf("  10th append:   %.1f us\n  1000th append: %.1f us\n", tenth * 1e6, thousandth * 1e6);
    std::printf(" budget:\n");
    budget("1000th append <= 2 x the 10th", thousandth / tenth, 2.0, format("%.2f x", thousandth / tenth));
}

// ---------------------------------------------------------------- HEIF

// What reading a phone's or a browser's photo costs the program, next to what a
// user without it does: libheif's own heif-convert decodes it to PNG, and the
// engine's command-line tool then reads that PNG. heif-convert to Y4M writes
// the decoded YCbCr as it is, with no conversion to RGB: its decoding alone,
// near enough. Decoding only; nothing is recognised.
void measure_heif(const QString& where, int rounds, const Work& work)
{
    std::printf("\nHEIF decoding: 4032 x 3024 photos, %d rounds; seconds a file, medians (min-max); ratios paired by round\n",
                rounds);
    // Run under GNU time for the peak: a child of this process, grown by the
    // drawing, would count this process's memory from before its exec.
    const std::string peak_file = work.dir + "/peak";
    struct Contender {
        const char* name;
        std::vector<double> wall = {}, cpu = {}, wall_ratios = {}, cpu_ratios = {};
        long peak_kb = 0;
        void add(double wall_seconds, double cpu_seconds)
        {
            wall.push_back(wall_seconds);
            cpu.push_back(cpu_seconds);
        }
    };
    const auto timed = [&](std::vector<std::string> argv, const std::string& what, Contender& contender, bool inside) {
        argv.insert(argv.begin(), {"time", "-f", "%M", "-o", peak_file});
        const ChildCost cost = run_child(argv, work.out(), work.err());
        require(cost, what, work.err());
        contender.peak_kb = std::max(contender.peak_kb, std::stol("0" + trimmed(read_text(peak_file))));
        RoundCost measured;
        read_inner_cost(measured, work);
        contender.add(inside ? measured.run_wall : cost.wall, inside ? measured.run_cpu : cost.cpu);
    };
    std::printf("  %-34s %-22s %-22s %-8s %-20s %-20s\n", "", "wall s", "CPU s", "peak MB", "program/this, wall",
                "program/this, CPU");
    double worst_wall_ratio = 0;
    for (const auto& [what, path] : draw_heif_photos(where)) {
        const std::string file = local(path);
        const std::string png = work.dir + "/heif-convert.png";
        const std::string y4m = work.dir + "/heif-convert.y4m";
        Contender program{"program: decode (ImageFile)"}, to_png{"heif-convert to PNG"}, to_y4m{"heif-convert to Y4M"},
            reads_png{"engine reads the PNG (pixRead)"};
        for (int round = 0; round < rounds; ++round) {
            const auto decode = [&] { timed({BENCH_DECODE, file}, "the program's decoding of " + file, program, true); };
            const auto convert = [&] {
                timed({"heif-convert", file, png}, "heif-convert on " + file, to_png, false);
                timed({"heif-convert", file, y4m}, "heif-convert on " + file, to_y4m, false);
                timed({BENCH_DECODE, "--pixread", png}, "pixRead on " + png, reads_png, true);
            };
            if (round % 2 == 0) {
                decode();
                convert();
            } else {
                convert();
                decode();
            }
            for (Contender* other : {&to_png, &to_y4m, &reads_png}) {
                other->wall_ratios.push_back(program.wall.back() / other->wall.back());
                other->cpu_ratios.push_back(program.cpu.back() / other->cpu.back());
            }
        }
        std::printf("  %s\n", what.toStdString().c_str());
        for (const Contender* contender : {&program, &to_png, &to_y4m, &reads_png}) {
            const bool self = contender == &program;
            std::printf("    %-32s %-22s %-22s %-8ld %-20s %-20s\n", contender->name,
                        shown(spread(contender->wall), "%.3f").c_str(), shown(spread(contender->cpu), "%.3f").c_str(),
                        contender->peak_kb / 1024, self ? "" : shown(spread(contender->wall_ratios), "%.3f").c_str(),
                        self ? "" : shown(spread(contender->cpu_ratios), "%.3f").c_str());
        }
        worst_wall_ratio = std::max(worst_wall_ratio, spread(to_png.wall_ratios).median);
    }
    std::printf(" budget, on the medians of the per-round ratios:\n");
    budget("decode wall <= 1.00 x heif-convert to PNG on every file", worst_wall_ratio, 1.0,
           format("%.3f at most", worst_wall_ratio));
}

// ---------------------------------------------------------------- OpenMP

// Which ways of holding the engine to one thread take effect, seen from
// outside: a thread that the engine starts shows as CPU time above the wall time.
void check_openmp(const Corpus& pages, const Work& work)
{
    FolderPlan plan{pages.folders.front(), listing(local(pages.folders.front().folder)), ""};
    plan.images.resize(std::min<std::size_t>(plan.images.size(), 2));
    std::printf("\nOpenMP: the floor on the %zu %s pages, one run each; cores = CPU / wall\n", plan.images.size(),
                plan.folder.language.toStdString().c_str());
    struct Mode {
        const char* what;
        std::vector<std::string> argv;
    };
    const std::string language = plan.folder.language.toStdString();
    const std::vector<Mode> modes = {
        {"engine's own thread counts", {BENCH_FLOOR, "--omp", "none", language}},
        {"omp_set_num_threads(1)", {BENCH_FLOOR, "--omp", "num_threads", language}},
        {"OMP_NUM_THREADS=1 set inside", {BENCH_FLOOR, "--omp", "env", language}},
        {"omp_set_max_active_levels(0)", {BENCH_FLOOR, "--omp", "levels0", language}},
        {"OMP_NUM_THREADS=1 given outside", {"env", "OMP_NUM_THREADS=1", BENCH_FLOOR, "--omp", "none", language}},
        {"OMP_THREAD_LIMIT=1 given outside", {"env", "OMP_THREAD_LIMIT=1", BENCH_FLOOR, "--omp", "none", language}},
    };
    std::printf("  %-34s %-12s %-12s %-6s\n", "", "wall s/page", "CPU s/page", "cores");
    for (Mode mode : modes) {
        mode.argv.insert(mode.argv.end(), plan.images.begin(), plan.images.end());
        const ChildCost cost = run_child(mode.argv, work.out(), work.err());
        require(cost, std::string("the floor with ") + mode.what, work.err());
        const double n = double(plan.images.size());
        std::printf("  %-34s %-12.3f %-12.3f %-6.2f\n", mode.what, cost.wall / n, cost.cpu / n, cost.cpu / cost.wall);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    int rounds = 3;
    std::set<std::string> only;
    QString keep;
    RealOptions real;
    // Every folder of real images in the source tree, in the order of their names.
    const QDir real_folders(QStringLiteral(BENCH_REAL));
    for (const QString& name : real_folders.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        real.sources.push_back(real_folders.filePath(name));
    real.jobs = std::max(1, core_count() - 2);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--only" && i + 1 < argc)
            only.insert(argv[++i]);
        else if (argument == "--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (argument == "--real" && i + 1 < argc) {
            // A folder of the tree given again is still read once.
            const QString source = QDir(QString::fromLocal8Bit(argv[++i])).absolutePath();
            if (std::find(real.sources.begin(), real.sources.end(), source) == real.sources.end())
                real.sources.push_back(source);
        }
        else if (argument == "--tsv" && i + 1 < argc)
            real.table_path = argv[++i];
        else if (argument == "--page" && i + 1 < argc)
            real.only_pages.insert(QString::fromLocal8Bit(argv[++i]));
        else if (argument == "--jobs" && i + 1 < argc)
            real.jobs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--repeat" && i + 1 < argc)
            real.repeat = std::max(0, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--only snippets|pages|held|second-look|real|tiff|memory|append|openmp|heif]... [--keep DIR] [--real DIR]... [--page NAME]... [--tsv FILE] [--jobs N] [--repeat K]\n",
                         argv[0]);
            return 2;
        }
    }
    const auto wanted = [&](const char* part) { return only.empty() || only.count(part) != 0; };

    // The benchmark draws with Qt's painter; the program under test runs on the
    // offscreen platform too, in the children that inherit this environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw std::runtime_error("cannot make a scratch folder");
    const QString where = keep.isEmpty() ? scratch.path() : keep;
    const QString runtime = where + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    int toolkit_argc = 1;
    QGuiApplication toolkit(toolkit_argc, argv);

    const Work work{local(where)};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("folder-ocr benchmark: %d cores, tesseract from PATH, %d rounds\n", core_count(), rounds);

    try {
        if (wanted("snippets"))
            measure_corpus(draw_snippets(where + QStringLiteral("/snippets")), rounds, work, true);
        if (wanted("pages") || wanted("openmp")) {
            const Corpus pages = draw_pages(where + QStringLiteral("/pages"));
            if (wanted("pages"))
                measure_corpus(pages, rounds, work, false);
            if (wanted("openmp"))
                check_openmp(pages, work);
        }
        if (wanted("held"))
            measure_held(where + QStringLiteral("/held"), rounds, work);
        if (wanted("second-look"))
            measure_second_look(where + QStringLiteral("/second-look"), rounds, work);
        if (wanted("real"))
            measure_real(real, where + QStringLiteral("/real"), rounds, work);
        if (wanted("memory")) {
            measure_memory(where + QStringLiteral("/memory"), work, 1);
            measure_padded_png(where + QStringLiteral("/padded-png"), work);
        }
        if (wanted("append"))
            measure_append(work);
        if (wanted("heif"))
            measure_heif(where + QStringLiteral("/heif"), rounds, work);
        // Last: drawing thousands of pages grows this process, and a child's
        // peak memory as the kernel reports it counts this process's from before
        // the child's exec.
        if (wanted("tiff"))
            measure_tiff(where + QStringLiteral("/tiff"), rounds, work);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "the benchmark failed: %s\n", failure.what());
        return 2;
    }
    std::printf("\n%s\n", all_met ? "every budget met" : "some budget NOT met");
    return all_met ? 0 : 1;
}
