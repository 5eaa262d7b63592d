// show_block_cc FILE NAME: prints the lines of block NAME of help file FILE,
// as quendral-view FILE NAME does, or the names close to NAME when no block
// has it. Built against libquendral's C++ interface.
#include <iostream>
#include <optional>
#include <quendral/reader.hpp>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: show_block_cc FILE NAME\n";
    return 2;
  }
  namespace reader = quendral::reader;

  reader::Error error;
  reader::HelpFile help = reader::HelpFile::open(argv[1], &error);
  if (!help) {
    std::cerr << "show_block_cc: " << argv[1] << ": " << error.message << '\n';
    return 1;
  }
  if (std::optional<reader::Block> block = help.find(argv[2])) {
    error =
        help.read_lines(*block, [](std::string_view line) { std::cout << line << '\n'; });
  } else {
    for (const reader::Block& close : help.close_names(argv[2])) {
      std::cout << "closest: " << close.name << '\n';
    }
    return 1;
  }

  if (error) std::cerr << "show_block_cc: " << argv[1] << ": " << error.message << '\n';
  return error ? 1 : 0;
}
