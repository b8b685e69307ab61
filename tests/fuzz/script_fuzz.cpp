// The input is a few contracts, of which a script host calls the first. A contract is a row of
// steps. A step is plain bytecode, or else a cheatcode's or the console's selector and arguments,
// which become the code for that call. So a mutation can change a text without minding its length.

#include "base/json/encode.h"
#include "base/log/terminal_handler.h"
#include "base/text.h"
#include "evm/evm.h"
#include "fuzz/support/target.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/console/console.h"
#include "script/host.h"
#include "support/temp_dir.h"

namespace cv::fuzz {
namespace {

// None of the separators is an instruction.
const std::string kNextContract = "\x0c";
const std::string kNextStep = "\x1e";
const std::string kNextArgument = "\x1f";

constexpr uint8_t kFirstContract = 0xa0;
constexpr size_t kMaxContracts = 4;
constexpr uint64_t kGas = 500'000;

struct Function {
  Address Target;
  abi::Arguments Inputs;
};

/// By selector.
using Functions = std::map<std::string, Function, std::less<>>;

template <class Record>
void AddFunctions(Functions& functions, const Address& target) {
  for (const script::AnyOperation& operation : Record::Operations()) {
    const std::string name = LowerFirst(Split(operation.Name, "_").front());
    const abi::Selector selector = abi::SelectorOf(abi::Signature(name, operation.Inputs));
    if (name != "sleep") {
      functions[std::string(AsText(selector))] = {target, operation.Inputs};
    }
  }
}

const Functions& AllFunctions() {
  static const Functions all = [] {
    Functions functions;
    AddFunctions<script::CheatCodesPrecompile>(functions, script::VMAddr);
    AddFunctions<script::ConsolePrecompile>(functions, script::ConsoleAddr);
    return functions;
  }();
  return all;
}

Bytes Word(size_t number) { return CopyBytes(U256(number).Bytes32()); }

Bytes Encode(const std::vector<const abi::Type*>& types, std::vector<std::string_view> texts);

/// The elements of a list are parted by commas.
Bytes EncodeDynamic(const abi::Type& type, std::string_view text) {
  if (type.Elem) {
    const std::vector<std::string_view> elements = Split(text, ",");
    return Concat(Word(elements.size()), Encode({elements.size(), type.Elem.get()}, elements));
  }
  return Concat(Word(text.size()), AsBytes(text), Bytes(-text.size() % abi::kWordSize));
}

Bytes Encode(const std::vector<const abi::Type*>& types, std::vector<std::string_view> texts) {
  texts.resize(types.size());
  Bytes heads;
  Bytes tails;
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i]->Dynamic) {
      Append(heads, Word(types.size() * abi::kWordSize + tails.size()));
      Append(tails, EncodeDynamic(*types[i], texts[i]));
    } else {
      Append(heads, BytesToHash(AsBytes(texts[i])));
    }
  }
  return Concat(heads, tails);
}

void Push(Bytes& code, ByteView value) {
  code.push_back(evm::PUSH0 + value.size());
  Append(code, value);
}

void AppendCall(Bytes& code, const Address& target, ByteView data) {
  for (size_t at = 0; at < data.size(); at += abi::kWordSize) {
    Push(code, ByteView(RightPadBytes(data.subspan(at), abi::kWordSize)).first(abi::kWordSize));
    Push(code, Word(at));
    code.push_back(evm::MSTORE);
  }

  Append(code, Bytes{evm::PUSH0, evm::PUSH0});
  Push(code, Word(data.size()));
  Append(code, Bytes{evm::PUSH0, evm::PUSH0});
  Push(code, target);
  Append(code, Bytes{evm::GAS, evm::CALL, evm::POP});
}

Bytes Compile(std::string_view contract) {
  Bytes code;
  for (const std::string_view step : Split(contract, kNextStep)) {
    const auto function = AllFunctions().find(step.substr(0, abi::kSelectorSize));
    if (function == AllFunctions().end()) {
      Append(code, AsBytes(step));
      continue;
    }

    std::vector<const abi::Type*> types;
    for (const abi::Argument& input : function->second.Inputs) {
      types.push_back(&input.Type);
    }
    const Bytes arguments = Encode(types, Split(step.substr(abi::kSelectorSize), kNextArgument));
    AppendCall(code, function->second.Target, Concat(AsBytes(function->first), arguments));
  }
  return code;
}

std::string Cheat(std::string_view signature, const auto&... arguments) {
  const std::vector<std::string_view> texts = {arguments...};
  return fmt::format("{}{}{}{}", kNextStep, AsText(abi::SelectorOf(signature)),
                     fmt::join(texts, kNextArgument), kNextStep);
}

std::string Code(std::string_view digits) { return std::string(AsText(FromHex(digits))); }

/// Each way of reaching other code, under each way of changing the sender.
void AddFrameSeeds(Start& start) {
  const std::string frames[] = {
      Code("5f5f5f5f5f60a15af150"),  // CALL
      Code("5f5f5f5f60a15af450"),    // DELEGATECALL
      Code("5f5f5f5f60a15afa50"),    // STATICCALL
      Code("60015f5ff050"),          // CREATE
      Code("600760015f5ff550"),      // CREATE2
  };
  const std::string senders[] = {"", Cheat("broadcast()"), Cheat("startBroadcast(address)", "\xa2"),
                                 Cheat("startPrank(address,address)", "\xa2", "\xa3")};
  // It stores, logs, and then stops, reverts or destroys itself.
  const std::string callee = Code("60015f555f5f5fa1") + Cheat("dumpState(string)");

  for (const std::string& frame : frames) {
    start.Words.push_back(kNextStep + frame + kNextStep);
    for (const std::string& sender : senders) {
      for (const char* end : {"00", "5f5ffd", "33ff"}) {
        start.Seeds.push_back(sender + frame + frame + kNextContract + callee + Code(end));
      }
    }
  }
}

}  // namespace

const bool kTakesDocuments = false;

Start MakeStart() {
  Start start = {.Words = {kNextContract, kNextStep, kNextArgument, "0x", "%s", "%d", "%18e", "$",
                           std::string(abi::kWordSize, '\xff'), std::string(AsText(script::VMAddr)),
                           std::string(AsText(script::DeterministicDeployerAddress))}};
  AddFrameSeeds(start);

  for (const auto& [selector, function] : AllFunctions()) {
    if (function.Target == script::VMAddr) {
      start.Words.push_back(kNextStep + selector);
      start.Seeds.push_back(Cheat("setEnv(string,string)", "1", "1,0") + selector + "1" +
                            kNextArgument + ",");
    }
  }
  for (int precompile = 1; precompile <= 10; ++precompile) {
    start.Seeds.push_back(Code(fmt::format("60015f5260205f60c05f60{:02x}5afa", precompile)));
  }

  const std::string_view mnemonic = "test test test test test test test test test test test junk";
  start.Seeds.insert(start.Seeds.end(),
                     {Cheat("log(string,uint256,string)", "%3e %s %x %%", "\x07", "text"),
                      Cheat("parseJsonKeys(string,string)", R"({"a":[{"b":1}]})", ".a[0]"),
                      Cheat("parseTomlAddress(string,string)", "[a]\nb = '0x00'", R"(.a["b"])"),
                      Cheat("deriveKey(string,string,uint32)", mnemonic, "m/44'/0/"),
                      Cheat("serializeJson(string,string)", "a", "{}") +
                          Cheat("serializeInt(string,string,int256)", "a", "b", "\x01")});
  return start;
}

void Run(std::string_view input) {
  static const test::TempDir no_artifacts;
  const log::Logger logger(std::make_shared<log::TerminalHandler>([](std::string_view) {}, false));
  const bool as_deployer = input.size() % 4 != 0;
  script::Host host(logger, {script::StatDirFs(no_artifacts.Name())}, {},
                    {.IsolateBroadcasts = as_deployer, .UseCreate2Deployer = as_deployer});
  Must(host.EnableCheats());

  const std::vector<std::string_view> contracts = Split(input, kNextContract);
  for (size_t i = 0; i < std::min(contracts.size(), kMaxContracts); ++i) {
    Must(host.ImportAccount(BigToAddress(kFirstContract + i),
                            {.Code = Compile(contracts[i]), .Balance = 1000}));
  }

  // The second call meets whatever the first has left behind.
  for (int round = 0; round < 2; ++round) {
    (void)host.Call(host.TxOrigin(), BigToAddress(kFirstContract), AsBytes(input), kGas, 0);
  }
  // Of all that a script can do to the state, only this makes it unfit for a dump.
  host.SetNonce(script::ScriptDeployer, 0);
  Must(json::Marshal(Must(host.StateDump())));
}

}  // namespace cv::fuzz
