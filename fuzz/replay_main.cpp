// Stand-in for libFuzzer in ordinary builds: runs a fuzz target once over
// every file named on the command line, and over every file inside each
// folder named there, so that every build replays the seed corpus.
// Arguments that begin with '-' are libFuzzer's options and are passed
// over. Fails when it finds no input at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
	std::vector<std::filesystem::path> inputs;
	for (int i = 1; i < argc; i++) {
		if (argv[i][0] == '-')
			continue;
		const std::filesystem::path p(argv[i]);
		if (std::filesystem::is_directory(p)) {
			for (const auto& e : std::filesystem::directory_iterator(p))
				if (e.is_regular_file())
					inputs.push_back(e.path());
		} else {
			inputs.push_back(p);
		}
	}
	std::sort(inputs.begin(), inputs.end());
	for (const auto& p : inputs) {
		std::ifstream f(p, std::ios::binary);
		if (!f) {
			std::fprintf(stderr, "cannot read %s\n", p.string().c_str());
			return 1;
		}
		const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
		std::fprintf(stderr, "%s\n", p.string().c_str());
		LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
	}
	std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
	return inputs.empty() ? 1 : 0;
}
