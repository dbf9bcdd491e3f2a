import { invoke } from '@/api/invoke.js';

// A fetcher never fails: it settles with { value } for an answer, or with
// { error } for a rejected call, which is also logged under its own prefix.
// The evaluation reads a missing value as "no answer"; the error text goes
// into the run's document beside the row.
function commandFetcher(command, prefix) {
  return async function fetchCommand() {
    try {
      return { value: await invoke(command) };
    } catch (error) {
      console.error(prefix, error);
      return { error };
    }
  };
}

export const fetchCpuInfo = commandFetcher('check_cpu', 'Error fetching cpu info:');
export const fetchMemoryInfo = commandFetcher('get_memory_info', 'Error fetching memory info:');
export const fetchDiskInfo = commandFetcher('get_disk_info', 'Error fetching disk info:');
export const fetchWlanInfo = commandFetcher('check_wifi_adapter', 'Error fetching wlan info:');
export const fetchSebInfo = commandFetcher('check_safe_exam_browser', 'Error fetching seb info:');
export const fetchVmrcInfo = commandFetcher('check_vmrc', 'Error fetching vmrc info:');
export const fetchUniqueHash = commandFetcher(
  'get_unique_hardware_hash',
  'Error fetching unique hash:',
);
