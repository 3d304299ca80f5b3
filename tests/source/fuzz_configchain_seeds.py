"""Seeds for fuzz_configchain: config.ini files written by our configwriter."""
import fuzzseeds

if __name__ == "__main__":
    fuzzseeds.write({
        "defaults": fuzzseeds.made("configwriter", "--defaults", "OUT"),
        "lists": fuzzseeds.made("configwriter", "--file", "C:\\m\\a.mp3", "--dir", "C:\\m", "--select", "0",
                                "--aircraft", "hawk", "--aircraft", "kite", "--map", "alps.tem", "OUT"),
    })
