// Median wall time of spawning commands and waiting for them, each run
// interleaved with the others so that drift hits all of them alike.
// Usage: bluetooth_spawn_bench RUNS LABEL=COMMAND [LABEL=COMMAND...]
// A COMMAND is split at spaces. The first command is the base of the ratios;
// the second is also set against each later one.

#include "bluetooth/ChildProcess.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace pellow;

namespace {

// What one LABEL=COMMAND argument became, and what its runs gave. A run adds either one entry to
// millis or one to failures, so the two together make up the run count.
struct Command {
    QString label;
    QStringList argv;
    std::vector<double> millis;
    QByteArray firstOutput;
    int failures = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle
// pair: 1, 2, 4, 9 gives 3. The list must not be empty, which the callers check first.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s RUNS LABEL=COMMAND...\n", argv[0]);
        return 64;
    }
    // Text that is not a number converts to 0, and the lower bound turns that into one run.
    const int runs = std::max(1, args.at(1).toInt());
    std::vector<Command> commands;
    for (const QString &entry : args.mid(2)) {
        // Cuts at the first equals sign, so later ones stay in the command. Without any, eq is -1
        // and the whole entry serves as both label and command.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        commands.push_back({entry.left(eq), entry.mid(eq + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts), {}, {}, 0});
    }

    for (int run = 0; run < runs; ++run) {
        for (Command &command : commands) {
            // The clock starts before the spawn, so the figure covers process creation as well as
            // the run and the wait for the exit. The ten second limit counts from the same point.
            const auto start = std::chrono::steady_clock::now();
            auto started = ChildProcess::start(command.argv.first(), command.argv.mid(1), QByteArray());
            // Null when start() gave its other alternative. The test of exited below comes first
            // for that reason: child is not dereferenced after a failed start.
            auto *child = std::get_if<std::unique_ptr<ChildProcess>>(&started);
            const bool exited = child && (*child)->waitForExit(start + std::chrono::seconds(10));
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            if (!exited || (*child)->exitStatus() != 0) {
                ++command.failures;
                // A failed run leaves no time behind, so a quick failure cannot pull the median
                // down.
                continue;
            }
            command.millis.push_back(took.count());
            if (run == 0)
                command.firstOutput = (*child)->standardOutput();
        }
    }

    std::printf("%d runs each, median wall time of spawn, run and exit\n", runs);
    // The first command's median is the divisor of the ratio column. If it never succeeded, base
    // is 0 and the ratios print as 0.0 instead of dividing by zero.
    const double base = commands.front().millis.empty() ? 0 : median(commands.front().millis);
    for (const Command &command : commands) {
        if (command.millis.empty()) {
            std::printf("  %-46s failed every run\n", qPrintable(command.label));
            continue;
        }
        const double m = median(command.millis);
        std::printf("  %-46s %8.2f ms  %6.1fx %s", qPrintable(command.label), m, base > 0 ? m / base : 0,
                    qPrintable(commands.front().label));
        if (command.failures)
            std::printf("  (%d runs failed)", command.failures);
        std::printf("\n");
    }
    // Starts at 2 because the first command's ratios are already in the table. Above 1 means the
    // second command was the slower one: 6 ms against 4 ms prints 1.50.
    for (size_t j = 2; j < commands.size(); ++j) {
        if (commands[1].millis.empty() || commands[j].millis.empty())
            continue;
        std::printf("  %s / %s: %.2f\n", qPrintable(commands[1].label), qPrintable(commands[j].label),
                    median(commands[1].millis) / median(commands[j].millis));
    }
    for (const Command &command : commands)
        if (!command.firstOutput.trimmed().isEmpty())
            std::printf("  output of %s: %s\n", qPrintable(command.label),
                        command.firstOutput.trimmed().replace('\n', " | ").constData());
    return 0;
}
