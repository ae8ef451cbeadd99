// check_prediction FILE...: the checker's prediction against what the built
// programs do to a copy of each file: mipcheck, mipwash answered with yes,
// mipcheck again, each a process, and prediction::check over the reports.
// For each file it prints one line, "STATUS TOLD CHANGED FILE": mipcheck's
// status before cleaning, the maps whose checksums after cleaning it told,
// and 1 when cleaning changed the file, else 0. On the first file that does
// not hold it prints what is wrong and both reports, and ends with status 1;
// 2 for a wrong command line or a file that cannot be read or copied.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "builder.h"
#include "harness.h"
#include "prediction.h"

namespace {

// 0 when the property holds for the file, else 1.
int check_file(const std::string& path)
{
	const fixture::bytes original = fixture::read_file(path);
	harness::scratch_dir dir;
	const std::string copy = dir.path(std::filesystem::path(path).filename().string());
	fixture::write_file(copy, original);

	const harness::result before = harness::run(MIPCHECK_PATH, {copy});
	std::string wrong;
	if (fixture::read_file(copy) != original)
		wrong += "mipcheck changed the file\n";
	harness::run_options yes;
	yes.input = "y\n";
	const harness::result wash = harness::run(MIPWASH_PATH, {copy}, yes);
	const bool changed = fixture::read_file(copy) != original;
	const harness::result after = harness::run(MIPCHECK_PATH, {copy});

	const mipcheck::run_result checked = prediction::read_report(before.out, before.status);
	wrong += prediction::check(checked, {wash.status, changed},
	                           prediction::read_report(after.out, after.status));
	if (!wrong.empty()) {
		std::printf("%s:\n%smipcheck before cleaning (status %d):\n%s\nafter cleaning (status %d):\n%s",
		            path.c_str(), wrong.c_str(), before.status, before.out.c_str(), after.status,
		            after.out.c_str());
		return 1;
	}
	std::printf("%d %d %d %s\n", before.status, prediction::told_maps(checked), changed ? 1 : 0,
	            path.c_str());
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: check_prediction FILE...\n");
		return 2;
	}
	try {
		for (int i = 1; i < argc; i++)
			if (check_file(argv[i]) != 0)
				return 1;
	} catch (const std::exception& e) {
		std::fprintf(stderr, "check_prediction: %s\n", e.what());
		return 2;
	}
	return 0;
}
